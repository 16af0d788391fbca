/*
 * Turns text into a Url with normalised parts, leaving the splitting to GLib's GUri. parse_url
 * cleans the input, finds the scheme and, for special schemes, rewrites the slashes before GLib
 * sees them. It then lower-cases the host, drops a default port, percent-encodes the other parts
 * and joins everything again into url.text. Relative text is refused, as there is no base to
 * resolve it against.
 */
#include "platform/url.h"

#include <glib.h>

#include <memory>

namespace platform {

namespace {

// ENCODED leaves percent escapes undecoded, which percent_encode relies on; HAS_PASSWORD splits
// user from password, so each can be encoded separately.
constexpr GUriFlags kParseFlags = static_cast<GUriFlags>(
    G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE);

struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// Explicit ranges keep the result independent of the locale and well defined for negative char
// values.
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Expects a lower-case scheme. "file" has no port and so gives nullopt, which is why is_special
// names it separately.
std::optional<int> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_special(std::string_view scheme) { return default_port(scheme) || scheme == "file"; }

// Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
std::string strip_input(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

// Length of the scheme at the start of the text, or 0 when it has none.
std::size_t scheme_length(std::string_view text) {
    if (text.empty() || !is_ascii_alpha(text[0])) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') return i;
        // A character no scheme may hold came before any colon, as in "a/b:c", so that colon
        // belongs to something else.
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

// Special URLs read "\" as "/" and any run of slashes after the scheme as the authority's "//".
std::string normalize_special(std::string_view scheme, std::string_view rest) {
    std::string body(rest);
    for (char& c : body) {
        // From the query or fragment on, a backslash is plain data and stays.
        if (c == '?' || c == '#') break;
        if (c == '\\') c = '/';
    }
    if (scheme == "file") return std::string(scheme) + ":" + body;
    std::size_t slashes = body.find_first_not_of('/');
    // With nothing but slashes the body becomes empty; substr with npos would throw.
    if (slashes == std::string::npos) slashes = body.size();
    return std::string(scheme) + "://" + body.substr(slashes);
}

// Meant for hosts already split off. Bytes from 0x80 up pass.
bool is_forbidden_domain_byte(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return true;
    switch (c) {
        case '#': case '%': case '/': case ':': case '<': case '>': case '?':
        case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

enum class Component { Path, Query, Fragment, Userinfo };

// The set depends on the place: a brace is escaped in paths and userinfo but not in queries, and a
// single quote only in queries of special URLs. "%" is absent from the list, which keeps existing
// escapes from being escaped twice.
bool needs_encoding(unsigned char c, Component component, bool special) {
    if (c <= 0x20 || c >= 0x7F) return true;
    switch (c) {
        case '"': case '<': case '>': return true;
        case '`': return component != Component::Query;
        case '{': case '}': return component == Component::Path || component == Component::Userinfo;
        case '\'': return component == Component::Query && special;
        default: return false;
    }
}

// Escapes what the parser left raw; existing "%xx" sequences stay as they are.
std::string percent_encode(std::string_view text, Component component, bool special) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (needs_encoding(c, component, special)) {
            // Works byte by byte: "{" is 0x7B and gives "%7B", while a two-byte UTF-8 character
            // gives two escapes.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// GLib has one code for all bad hosts, so the input is consulted: a "[" right after "//" means an
// IPv6 address was intended.
std::string error_text(const GError* error, std::string_view input) {
    if (error->domain == G_URI_ERROR) {
        if (error->code == G_URI_ERROR_BAD_PORT) return "invalid port number";
        if (error->code == G_URI_ERROR_BAD_HOST) {
            std::size_t authority = input.find("//");
            bool bracketed = authority != std::string_view::npos && input.substr(authority + 2, 1) == "[";
            return bracketed ? "invalid IPv6 address" : "invalid domain character";
        }
    }
    return error->message;
}

// GLib returns null for a part that is absent.
const char* or_empty(const char* text) { return text ? text : ""; }

}  // namespace

Result<Url> parse_url(std::string_view text) {
    std::string input = strip_input(text);
    std::size_t scheme_len = scheme_length(input);
    if (scheme_len == 0) return fail("relative URL without a base");
    // Lowered before use, because is_special and default_port compare with lower-case names.
    std::string scheme = ascii_lower(std::string_view(input).substr(0, scheme_len));
    bool special = is_special(scheme);
    std::string_view rest = std::string_view(input).substr(scheme_len + 1);
    std::string normalized = special ? normalize_special(scheme, rest) : scheme + ":" + std::string(rest);

    GError* error = nullptr;
    std::unique_ptr<GUri, UriDeleter> uri(g_uri_parse(normalized.c_str(), kParseFlags, &error));
    if (!uri) {
        std::string message = error_text(error, normalized);
        g_error_free(error);
        return fail(message);
    }

    Url url;
    url.scheme = scheme;
    const char* raw_host = g_uri_get_host(uri.get());
    bool has_host = raw_host != nullptr || scheme == "file";
    std::string host = or_empty(raw_host);
    // GLib hands out IPv6 hosts without brackets, so a colon identifies them; "::1" is written
    // back as "[::1]". They must skip the domain check, which forbids colons.
    bool ipv6 = host.find(':') != std::string::npos;
    if (special && scheme != "file" && host.empty()) return fail("empty host");
    if (!ipv6 && special)
        for (unsigned char c : host)
            if (is_forbidden_domain_byte(c)) return fail("invalid domain character");
    url.host = ipv6 ? "[" + ascii_lower(host) + "]" : ascii_lower(host);

    int port = g_uri_get_port(uri.get());
    // A negative port means none. An empty default differs from every number, so port 80 is
    // dropped for "http" but kept for a scheme without a default.
    if (port >= 0 && default_port(scheme) != port) url.port = port;

    url.path = percent_encode(or_empty(g_uri_get_path(uri.get())), Component::Path, special);
    if (special && url.path.empty()) url.path = "/";
    // The pointers are kept because null and empty differ in the text: a bare trailing "?"
    // survives, though url.query is empty in both cases.
    const char* query = g_uri_get_query(uri.get());
    const char* fragment = g_uri_get_fragment(uri.get());
    url.query = percent_encode(or_empty(query), Component::Query, special);
    url.fragment = percent_encode(or_empty(fragment), Component::Fragment, special);

    url.text = scheme + ":";
    if (has_host) {
        url.text += "//";
        std::string user = percent_encode(or_empty(g_uri_get_user(uri.get())), Component::Userinfo, special);
        std::string password =
            percent_encode(or_empty(g_uri_get_password(uri.get())), Component::Userinfo, special);
        // An empty userinfo loses its "@"; a password without a user is written as ":password@".
        if (!user.empty() || !password.empty()) {
            url.text += user;
            if (!password.empty()) url.text += ":" + password;
            url.text += "@";
        }
        url.text += url.host;
        if (url.port) url.text += ":" + std::to_string(*url.port);
    }
    url.text += url.path;
    if (query) url.text += "?" + url.query;
    if (fragment) url.text += "#" + url.fragment;
    return url;
}

// Bytes outside A to Z stay as they are, so UTF-8 sequences remain intact.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace platform
