/*
 * Decides whether a page may call a command, by matching its window and webview labels and its
 * origin against the grants held for that command. Patterns are compiled first, which is where bad
 * syntax is reported, so matching itself cannot fail. Label patterns work on decoded characters
 * and know sets and single-character wildcards, while URL patterns are split into components that
 * each know only "*". check_command brings both together and returns the grants that apply, or a
 * refusal.
 */
#include "platform/policy/acl.h"

#include <algorithm>

namespace platform {

bool LabelPattern::Token::matches(char32_t c) const {
    switch (kind) {
        case Kind::Literal: return c == literal;
        case Kind::AnyOne:
        case Kind::AnyRun: return true;
        // A set holds inclusive ranges, a single member being a range of one. For "[!a-c]", 'b'
        // lies in a range, so in equals negated and the match fails.
        case Kind::Set: {
            bool in =
                std::any_of(ranges.begin(), ranges.end(), [c](const auto& r) { return c >= r.first && c <= r.second; });
            return in != negated;
        }
    }
    return false;
}

namespace {

// Labels and patterns are matched by scalar value; a stray byte stands for itself.
std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t length = b0 < 0x80             ? 1
                             : (b0 & 0xE0) == 0xC0 ? 2
                             : (b0 & 0xF0) == 0xE0 ? 3
                             : (b0 & 0xF8) == 0xF0 ? 4
                                                   : 0;
        char32_t value = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        // The length test comes first so that a sequence cut off by the end of the text is never
        // read past it.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) valid = false;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29
            // = 0xE9.
            value = (value << 6) | (b & 0x3F);
        }
        // Advances one byte only, so the bytes after a broken lead byte are decoded afresh.
        if (!valid) {
            out += b0;
            ++i;
        } else {
            out += value;
            i += length;
        }
    }
    return out;
}

// "*" matches any run of bytes, the empty one included; every other byte matches itself.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    // Greedy matching with one point of return: on a mismatch the latest "*" takes one more byte
    // and matching resumes after it. With "a*c" and "abcc", the star first takes "b", then "bc"
    // once the first "c" proves not to be the last. Earlier stars need no retry, because the
    // latest one can absorb whatever they would have.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

// Turns the text into one token per character, wildcard or bracketed set. Error positions count
// decoded characters, not bytes.
Result<LabelPattern> LabelPattern::compile(std::string_view text) {
    using Kind = Token::Kind;
    std::u32string chars = decode_utf8(text);
    LabelPattern pattern;
    pattern.text_ = std::string(text);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        Token token;
        if (c == U'*') {
            // A run of stars means the same as one, so the repeats are dropped.
            if (!pattern.tokens_.empty() && pattern.tokens_.back().kind == Kind::AnyRun) continue;
            token.kind = Kind::AnyRun;
        } else if (c == U'?') {
            token.kind = Kind::AnyOne;
        } else if (c == U'[') {
            // The first member may be "]" itself; "-" between two members makes a range.
            std::size_t j = i + 1;
            token.kind = Kind::Set;
            if (j < chars.size() && chars[j] == U'!') {
                token.negated = true;
                ++j;
            }
            std::size_t first = j;
            while (j < chars.size() && (chars[j] != U']' || j == first)) ++j;
            // As a leading "]" counts as a member, "[]" and "[!]" are unclosed and fail, while
            // "[]]" is a set holding "]".
            if (j >= chars.size())
                return fail("Pattern syntax error near position " + std::to_string(i) + ": invalid range pattern");
            for (std::size_t k = first; k < j; ++k) {
                // A range needs a member on both sides of the "-" before the closing bracket:
                // "[a-z]" is one range, but "[a-]" is the two members "a" and "-".
                if (k + 2 < j && chars[k + 1] == U'-') {
                    token.ranges.emplace_back(chars[k], chars[k + 2]);
                    k += 2;
                } else {
                    token.ranges.emplace_back(chars[k], chars[k]);
                }
            }
            // Stops on the closing bracket; the loop's own increment steps over it.
            i = j;
        } else {
            token.literal = c;
        }
        pattern.tokens_.push_back(std::move(token));
    }
    return pattern;
}

// Uses the same backtracking as wildcard_match, over tokens instead of bytes. The whole label must
// be consumed, and star equal to the token count means that no run has been met yet.
bool LabelPattern::matches(std::string_view label) const {
    std::u32string chars = decode_utf8(label);
    std::size_t p = 0, t = 0;
    std::size_t star = tokens_.size(), resume = 0;
    while (t < chars.size()) {
        if (p < tokens_.size() && tokens_[p].kind == Token::Kind::AnyRun) {
            star = p++;
            resume = t;
        } else if (p < tokens_.size() && tokens_[p].matches(chars[t])) {
            ++p;
            ++t;
        } else if (star != tokens_.size()) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < tokens_.size() && tokens_[p].kind == Token::Kind::AnyRun) ++p;
    return p == tokens_.size();
}

Result<UrlPattern> UrlPattern::compile(std::string_view text) {
    // Groups, regular expressions, modifiers and escapes are beyond what grants use.
    for (char c : text)
        if (c == '(' || c == ')' || c == '{' || c == '}' || c == '\\' || c == '+' || c == '@')
            return fail("unsupported URL pattern syntax in \"" + std::string(text) + "\"");
    std::size_t scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0)
        return fail("URL pattern \"" + std::string(text) + "\" needs a base URL");
    UrlPattern pattern;
    pattern.text_ = std::string(text);
    pattern.scheme_ = ascii_lower(text.substr(0, scheme_end));
    for (char c : pattern.scheme_)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '*'))
            return fail("invalid scheme in URL pattern \"" + std::string(text) + "\"");

    std::string_view rest = text.substr(scheme_end + 3);
    std::size_t authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

    // The colons inside a bracketed IPv6 host are not port separators, so the search for one
    // starts at the "]": "[::1]:8080" splits into "[::1]" and "8080".
    std::size_t host_end = authority.starts_with('[') ? authority.find(']') : 0;
    if (host_end == std::string_view::npos)
        return fail("invalid IPv6 host in URL pattern \"" + std::string(text) + "\"");
    std::size_t colon = authority.find(':', host_end);
    pattern.host_ = ascii_lower(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
        pattern.port_ = std::string(authority.substr(colon + 1));
        for (char c : pattern.port_)
            if (!((c >= '0' && c <= '9') || c == '*'))
                return fail("invalid port in URL pattern \"" + std::string(text) + "\"");
    }

    // The fragment is cut off before the query is sought, because a "?" after "#" belongs to the
    // fragment.
    std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        pattern.fragment_ = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        pattern.query_ = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    pattern.path_ = std::string(rest);
    // An omitted path, query or fragment places no limit, and a bare "/" counts as an omitted
    // path. The port gets no such default.
    if (pattern.path_.empty() || pattern.path_ == "/") pattern.path_ = "*";
    if (pattern.query_.empty()) pattern.query_ = "*";
    if (pattern.fragment_.empty()) pattern.fragment_ = "*";
    return pattern;
}

bool UrlPattern::matches(const Url& url) const {
    // A URL without a port is compared as an empty string, so a pattern without one matches only
    // such URLs, while port "*" matches with or without.
    std::string port = url.port ? std::to_string(*url.port) : std::string();
    return wildcard_match(scheme_, url.scheme) && wildcard_match(host_, url.host) && wildcard_match(port_, port) &&
           wildcard_match(path_, url.path) && wildcard_match(query_, url.query) &&
           wildcard_match(fragment_, url.fragment);
}

bool is_service_command(std::string_view name) { return name.starts_with("plugin:"); }

std::string acl_refusal(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

// Success with an empty list means the command was not subject to checking; a command that was
// checked succeeds only with at least one grant. The returned pointers refer into
// authority.grants, so they must not outlive it or a change to it.
Result<std::vector<const CommandGrant*>> check_command(const CommandAuthority& authority, std::string_view name,
                                                       std::string_view webview_label, std::string_view window_label,
                                                       const CallOrigin& origin) {
    if (!is_service_command(name) && !authority.own_command_check) return std::vector<const CommandGrant*>{};
    auto refused = [&] { return fail(acl_refusal(name)); };
    // Denial is tested before the grants, so a command in both is refused.
    if (authority.denied.find(name) != authority.denied.end()) return refused();
    auto key = authority.grants.find(name);
    if (key == authority.grants.end()) return refused();

    auto any_match = [](const std::vector<LabelPattern>& patterns, std::string_view label) {
        return std::any_of(patterns.begin(), patterns.end(), [&](const LabelPattern& p) { return p.matches(label); });
    };
    std::vector<const CommandGrant*> matched;
    for (const CommandGrant& grant : key->second) {
        // A grant with a remote pattern never covers local pages, and one without never covers
        // remote pages. A remote origin whose page is unknown matches neither kind.
        bool origin_ok = grant.remote ? (!origin.local && origin.page && grant.remote->matches(*origin.page))
                                      : origin.local;
        // Either label is enough: a grant naming the window covers a webview in it whose own label
        // is not listed.
        bool label_ok = any_match(grant.webview_labels, webview_label) || any_match(grant.window_labels, window_label);
        // Collects every applicable grant rather than stopping at the first, so the caller sees
        // them all in stored order.
        if (origin_ok && label_ok) matched.push_back(&grant);
    }
    if (matched.empty()) return refused();
    return matched;
}

}  // namespace platform
