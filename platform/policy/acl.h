// The grant check for service commands ("plugin:<service>|<command>"), as data.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/policy/url.h"

namespace platform {

// Shell-style wildcards over window and webview labels: "*", "?" and "[...]" / "[!...]" sets.
// Case-sensitive; "*" and "?" match any character.
class LabelPattern {
public:
    static Result<LabelPattern> compile(std::string_view text);
    bool matches(std::string_view label) const;
    const std::string& text() const { return text_; }

private:
    struct Token;
    std::string text_;
    std::vector<Token> tokens_;
};

struct LabelPattern::Token {
    enum class Kind { Literal, AnyOne, AnyRun, Set } kind = Kind::Literal;
    char32_t literal = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // for Set, inclusive

    bool matches(char32_t c) const;  // one character; AnyRun is handled by the matcher
};

// The part of URL patterns that grants use: "<scheme>://<host>[:<port>][<path>][?<query>][#<fragment>]"
// where "*" in any component matches any run of characters, the empty one included.
// A pattern that names a host but no port matches only URLs without a port (the default port is
// dropped when a URL is parsed); a path, query or fragment left out (or a path of "/") matches anything.
// User name and password always match.
class UrlPattern {
public:
    static Result<UrlPattern> compile(std::string_view text);
    bool matches(const Url& url) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::string scheme_;
    std::string host_;
    std::string port_;
    std::string path_;
    std::string query_;
    std::string fragment_;
};

struct CallOrigin {
    bool local = false;       // the page came from the program's own content
    std::optional<Url> page;  // remote calls carry the calling page's address
};

struct CommandGrant {
    std::optional<UrlPattern> remote;  // none: a local grant
    std::vector<LabelPattern> window_labels;
    std::vector<LabelPattern> webview_labels;
};

// Exact key ("plugin:<service>|<command>") to its grants, in order.
using CommandGrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct Permission {
    std::string identifier;          // "allow-<command>", "deny-<command>" or a named set such as "allow-default-urls"
    std::vector<std::string> allow;  // commands it allows
    std::vector<std::string> deny;   // commands it denies
    std::vector<std::string> scope_urls;  // URL scope, when it has one
};

struct PermissionManifest {
    std::string name;  // "core:window", "shell", ...
    std::vector<Permission> permissions;
    std::optional<std::vector<std::string>> default_set;  // permission identifiers or "<manifest>:default" refs
};

using PermissionCatalog = std::vector<PermissionManifest>;

struct CommandAuthority {
    PermissionCatalog catalog;  // carried along; no call is decided from it
    CommandGrantTable grants;
    CommandGrantTable denied;
    bool own_command_check = false;  // when on, the program's own commands need a grant too
};

// Names that begin with "plugin:", letter case included.
bool is_service_command(std::string_view name);

// The text a refused call is rejected with.
std::string acl_refusal(std::string_view name);

// Allowed: the grants of the name's key that matched (empty for an own command passed without a check).
// Refused: "Command {} not allowed by ACL".
Result<std::vector<const CommandGrant*>> check_command(const CommandAuthority& authority, std::string_view name,
                                                       std::string_view webview_label, std::string_view window_label,
                                                       const CallOrigin& origin);

}  // namespace platform
