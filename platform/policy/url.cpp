#include "platform/policy/url.h"

#include <glib.h>

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The caller must have checked the character with is_ascii_hex. Setting bit 0x20 folds upper case
// into lower, so 'B' and 'b' both give 11.
int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Does two jobs: it lets authority() drop a redundant port, and is_special counts each scheme
// listed here as special. Adding a scheme therefore also changes how its slashes, host, path and
// query are read.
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
    // Runs before the scheme is looked for, so a line break inside "ht\ntp:" does not hide the
    // scheme.
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

// Length of the scheme at the start of the text, or 0 when it has none.
std::size_t scheme_length(std::string_view text) {
    // A scheme starts with a letter, so a ":" is never accepted at index 0 and a result of 0 can
    // only mean "none". One letter is enough: "C:\dir" has the scheme "c".
    if (text.empty() || !is_ascii_alpha(text[0])) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') return i;
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

// Membership in a small set of ASCII bytes, written out as a string.
bool is_one_of(unsigned char c, std::string_view set) { return c != 0 && set.find(char(c)) != std::string_view::npos; }

bool is_forbidden_host_byte(unsigned char c) { return c == 0 || is_one_of(c, "\t\n\r #/:<>?@[\\]^|"); }

// Checked after percent-decoding, so a "%" found here is one that began no valid escape, or one
// that was itself escaped as "%25".
bool is_forbidden_domain_byte(unsigned char c) {
    return is_forbidden_host_byte(c) || c < 0x20 || c == '%' || c == 0x7F;
}

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// The tests run from the smallest set to the largest, and each early return closes one set. Moving
// a line across a return changes every set after it. "%" is in none of them, which is what keeps
// existing escapes from being escaped twice.
bool needs_encoding(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    if (set == EncodeSet::C0Control) return false;
    if (c == ' ' || c == '"' || c == '<' || c == '>') return true;
    if (set == EncodeSet::Fragment) return c == '`';
    if (c == '#') return true;
    if (set == EncodeSet::Query) return false;
    if (set == EncodeSet::SpecialQuery) return c == '\'';
    if (c == '?' || c == '`' || c == '{' || c == '}') return true;
    if (set == EncodeSet::Path) return false;
    return is_one_of(c, "/:;=@[\\]^|");
}

// Escapes what the set holds; existing "%xx" sequences stay as they are.
void percent_encode(std::string& out, std::string_view text, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The byte must be unsigned: a negative char would make c >> 4 an index outside kHex. The byte
    // 0xE9 gives "%E9".
    for (unsigned char c : text) {
        if (needs_encoding(c, set)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
}

std::string percent_encoded(std::string_view text, EncodeSet set) {
    std::string out;
    out.reserve(text.size());
    percent_encode(out, text, set);
    return out;
}

// Decodes once, left to right: "%2541" becomes "%41", not "A". A "%" without two hex digits after
// it is copied as it is.
std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The pieces of an IPv6 address, read as the URL Standard reads them (without the brackets).
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0, p = 0;
    // Index of the first piece after "::", empty until one is seen. It also serves to refuse a
    // second "::".
    std::optional<std::size_t> compress;
    auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    // A leading ":" is valid only as half of "::". Both colons are consumed here, since the loop
    // expects the first one to be taken along with the piece before it.
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < input.size()) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress) return std::nullopt;
            ++p;
            // The "::" takes up one piece itself, which stays zero, so it stands for at least one
            // zero piece.
            compress = ++piece;
            continue;
        }
        unsigned value = 0, length = 0;
        while (length < 4 && p < input.size() && is_ascii_hex(at(p))) {
            value = value * 16 + unsigned(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0) return std::nullopt;
            // The digits just read as hex were really the first decimal number, so the cursor goes
            // back to read them again. The address fills two pieces, so it may start at piece 6 at
            // the latest.
            p -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (p < input.size()) {
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) ++p;
                    else return std::nullopt;
                }
                if (!is_ascii_digit(at(p))) return std::nullopt;
                std::optional<unsigned> number;
                while (is_ascii_digit(at(p))) {
                    unsigned digit = unsigned(at(p) - '0');
                    // A number that starts with 0 may have no further digit, so "01" is refused
                    // while "0" passes.
                    if (!number) number = digit;
                    else if (*number == 0) return std::nullopt;
                    else number = *number * 10 + digit;
                    if (*number > 255) return std::nullopt;
                    ++p;
                }
                // Two numbers share a piece, the first in the high byte: "1.2" gives 0x0102. The
                // piece index moves on after the second and the fourth number.
                address[piece] = std::uint16_t(address[piece] * 0x100 + *number);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single ":" at the end has no piece after it and is refused; "1::" passes because
            // its second colon is handled at the top of the loop.
            if (p >= input.size()) return std::nullopt;
        } else if (p < input.size()) {
            return std::nullopt;
        }
        address[piece++] = std::uint16_t(value);
    }
    if (compress) {
        // Pieces read after "::" are moved to the end, last one first, and zeros take their place.
        // For "1::2" compress is 2 and piece is 3, so one swap exchanges address[2] with
        // address[7] and gives 1:0:0:0:0:0:0:2. Without "::" exactly eight pieces are needed.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

// Lower-case hex pieces, the first longest run of two or more zero pieces written as "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    // Starting at length 1 means a lone zero piece is never shortened, and the strict comparison
    // below keeps the first of two equal runs. If no run qualifies, best stays 8, an index the
    // output loop never reaches.
    std::size_t best = 8, best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best) {
            // A piece before the run has already written its own ":", so one more completes the
            // "::"; at index 0 both must be written.
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        char piece[8];
        g_snprintf(piece, sizeof piece, "%x", unsigned(address[i]));
        out += piece;
        if (i != 7) out += ':';
    }
    return out + "]";
}

// One part of an IPv4 address: decimal, "0x" hex or "0" octal; none when it is no number. Values
// beyond 32 bits are held as one above the largest, which every check refuses.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        text.remove_prefix(1);
        radix = 8;
    }
    // "0x" alone leaves no digits and counts as 0.
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (radix == 16 && is_ascii_hex(c)) digit = hex_value(c);
        else if (is_ascii_digit(c) && c - '0' < radix) digit = c - '0';
        else return std::nullopt;
        value = value * std::uint64_t(radix) + std::uint64_t(digit);
        // Holding the value here keeps the multiplication from overflowing 64 bits however many
        // digits follow; later digits can only bring it back to this same mark.
        if (value > 0xFFFFFFFFull) value = 0x100000000ull;
    }
    return value;
}

std::vector<std::string_view> ipv4_parts(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // One trailing dot is ignored, so "1.2.3.4." has four parts. The list never becomes empty,
    // which ends_in_number and parse_ipv4 rely on when they call back().
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    return parts;
}

bool ends_in_number(std::string_view host) {
    std::string_view last = ipv4_parts(host).back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view host) {
    auto parts = ipv4_parts(host);
    if (parts.size() > 4) return fail("invalid IPv4 address");
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number) return fail("invalid IPv4 address");
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return fail("invalid IPv4 address");
    if (numbers.back() >= (std::uint64_t(1) << (8 * (5 - numbers.size())))) return fail("invalid IPv4 address");
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// Domain to ASCII: ASCII names lowered, others through IDNA.
Result<std::string> domain_to_ascii(const std::string& domain) {
    bool ascii = true;
    for (unsigned char c : domain) ascii = ascii && c < 0x80;
    if (ascii) return ascii_lower(domain);
    // g_hostname_to_ascii takes a C string and would stop at a NUL, dropping the rest of the name
    // unnoticed.
    if (domain.find('\0') != std::string::npos) return fail("invalid domain character");
    if (!g_utf8_validate(domain.data(), gssize(domain.size()), nullptr))
        return fail("invalid international domain name");
    char* converted = g_hostname_to_ascii(domain.c_str());
    if (!converted) return fail("invalid international domain name");
    // The converted name is copied before GLib's buffer, which the caller owns, is released.
    std::string out = ascii_lower(converted);
    g_free(converted);
    return out;
}

Result<std::string> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']') return fail("invalid IPv6 address");
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return fail("invalid IPv6 address");
        return serialize_ipv6(*address);
    }
    if (!special) {
        for (unsigned char c : input)
            if (is_forbidden_host_byte(c)) return fail("invalid domain character");
        return percent_encoded(input, EncodeSet::C0Control);
    }
    auto ascii = domain_to_ascii(percent_decoded(input));
    if (!ascii) return ascii;
    if (ascii->empty()) return fail("empty host");
    for (unsigned char c : *ascii)
        if (is_forbidden_domain_byte(c)) return fail("invalid domain character");
    if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

// With normalized set only "C:" counts; otherwise "C|" does too, which path() then rewrites to
// "C:".
bool is_windows_drive_letter(std::string_view segment, bool normalized) {
    return segment.size() == 2 && is_ascii_alpha(segment[0]) &&
           (segment[1] == ':' || (!normalized && segment[1] == '|'));
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

bool is_double_dot(std::string_view s) {
    if (s.size() < 2) return false;
    std::string lower = ascii_lower(s);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Holds the state of a single parse: the methods move p_ forward over input_ and fill the fields,
// and finish() puts them together. Segments and fields are not reset, so a Parser serves for one
// call of parse().
class Parser {
public:
    Parser(std::string input, std::string scheme) : input_(std::move(input)), scheme_(std::move(scheme)) {
        // Reads the member, because the parameter has been moved from by now.
        special_ = is_special(scheme_);
    }

    Result<Url> parse(std::size_t start) {
        p_ = start;
        bool opaque = false;
        if (scheme_ == "file") {
            if (auto parsed = file_authority(); !parsed) return Err{parsed.error()};
        } else if (special_) {
            while (is_slash(at(p_))) ++p_;
            if (auto parsed = authority(); !parsed) return Err{parsed.error()};
        } else if (at(p_) == '/' && at(p_ + 1) == '/') {
            p_ += 2;
            if (auto parsed = authority(); !parsed) return Err{parsed.error()};
        } else if (at(p_) != '/') {
            opaque = true;
        }
        if (opaque) opaque_path();
        else path();
        query_and_fragment();
        return finish(opaque);
    }

private:
    // Returns NUL past the end, so lookahead needs no bounds check. A NUL can also stand inside
    // the input, hence at_end() wherever the two must be told apart.
    char at(std::size_t i) const { return i < input_.size() ? input_[i] : '\0'; }
    bool at_end(std::size_t i) const { return i >= input_.size(); }
    bool is_slash(char c) const { return c == '/' || (special_ && c == '\\'); }
    bool ends_authority(std::size_t i) const { return at_end(i) || is_slash(at(i)) || at(i) == '?' || at(i) == '#'; }

    // [userinfo@]host[:port], up to the path, query or fragment.
    Result<void> authority() {
        std::size_t end = p_;
        while (!ends_authority(end)) ++end;
        std::string_view text = std::string_view(input_).substr(p_, end - p_);
        // The last "@" ends the userinfo and its first ":" starts the password: "a@b:c:d@host"
        // gives the user name "a%40b" and the password "c%3Ad".
        std::size_t at_sign = text.rfind('@');
        if (at_sign != std::string_view::npos) {
            std::string_view userinfo = text.substr(0, at_sign);
            std::size_t colon = userinfo.find(':');
            username_ = percent_encoded(userinfo.substr(0, colon), EncodeSet::Userinfo);
            if (colon != std::string_view::npos)
                password_ = percent_encoded(userinfo.substr(colon + 1), EncodeSet::Userinfo);
            text.remove_prefix(at_sign + 1);
            if (text.empty()) return fail("empty host");
        }
        // The port begins at the first ":" outside brackets.
        std::size_t colon = std::string_view::npos;
        // The colons inside "[::1]:8080" belong to the address; only the one after "]" starts the
        // port.
        bool in_brackets = false;
        for (std::size_t i = 0; i < text.size() && colon == std::string_view::npos; ++i) {
            if (text[i] == '[') in_brackets = true;
            else if (text[i] == ']') in_brackets = false;
            else if (text[i] == ':' && !in_brackets) colon = i;
        }
        std::string_view host_text = text.substr(0, colon);
        if (host_text.empty() && (special_ || colon != std::string_view::npos || at_sign != std::string_view::npos))
            return fail("empty host");
        if (colon != std::string_view::npos) {
            std::string_view digits = text.substr(colon + 1);
            std::uint32_t port = 0;
            for (char c : digits) {
                if (!is_ascii_digit(c)) return fail("invalid port number");
                port = port * 10 + std::uint32_t(c - '0');
                // Checked at each digit, so a long run of digits is refused before port can
                // overflow.
                if (port > 65535) return fail("invalid port number");
            }
            // An empty port, as in "host:", counts as none. A scheme without a default compares
            // unequal to any number, so its port is always kept.
            if (!digits.empty() && default_port(scheme_) != int(port)) port_ = int(port);
        }
        auto host = host_text.empty() ? Result<std::string>(std::string()) : parse_host(host_text, special_);
        if (!host) return Err{host.error()};
        host_ = std::move(*host);
        p_ = end;
        return {};
    }

    // file: URLs always have a host, the empty one when none is named; a drive letter where the
    // host would be is the path's first segment.
    Result<void> file_authority() {
        host_ = "";
        if (!is_slash(at(p_)) || !is_slash(at(p_ + 1))) return {};
        std::size_t start = p_ + 2, end = start;
        while (!ends_authority(end)) ++end;
        std::string_view text = std::string_view(input_).substr(start, end - start);
        if (is_windows_drive_letter(text, false)) {
            p_ = start;
            return {};
        }
        p_ = end;
        if (text.empty()) return {};
        auto host = parse_host(text, true);
        if (!host) return Err{host.error()};
        // "localhost" means the same as no host here, so both forms serialize alike.
        if (*host != "localhost") host_ = std::move(*host);
        return {};
    }

    // Fills segments_ and leaves p_ at "?", "#" or the end. Dot segments are resolved while
    // reading: "/a/b/../c" leaves "a" and "c". A ".." with nothing left to remove is dropped.
    void path() {
        if (is_slash(at(p_))) ++p_;
        else if (at_end(p_) || at(p_) == '?' || at(p_) == '#') {
            // One empty segment makes the path "/", so a special URL never has an empty path.
            if (special_) segments_.emplace_back();
            return;
        }
        while (true) {
            std::size_t end = p_;
            while (!at_end(end) && !is_slash(at(end)) && at(end) != '?' && at(end) != '#') ++end;
            // Encoding before the dot tests is harmless, since it changes neither "." nor "%":
            // "%2e%2e" is still seen as "..".
            std::string segment = percent_encoded(std::string_view(input_).substr(p_, end - p_), EncodeSet::Path);
            bool last = !is_slash(at(end));
            if (is_double_dot(segment)) {
                bool drive_only = scheme_ == "file" && segments_.size() == 1 &&
                                  is_windows_drive_letter(segments_.front(), true);
                if (!segments_.empty() && !drive_only) segments_.pop_back();
                // A dot segment at the end keeps the trailing slash: "/a/b/.." becomes "/a/".
                if (last) segments_.emplace_back();
            } else if (is_single_dot(segment)) {
                if (last) segments_.emplace_back();
            } else {
                if (scheme_ == "file" && segments_.empty() && is_windows_drive_letter(segment, false)) segment[1] = ':';
                segments_.push_back(std::move(segment));
            }
            p_ = end;
            if (last) return;
            ++p_;
        }
    }

    void opaque_path() {
        std::size_t end = p_;
        while (!at_end(end) && at(end) != '?' && at(end) != '#') ++end;
        opaque_path_ = percent_encoded(std::string_view(input_).substr(p_, end - p_), EncodeSet::C0Control);
        p_ = end;
    }

    void query_and_fragment() {
        if (at(p_) == '?') {
            // Only "#" ends the query; further "?" characters belong to it. The fragment then runs
            // to the end of the input, later "#" characters included.
            std::size_t end = input_.find('#', p_);
            if (end == std::string::npos) end = input_.size();
            query_ = percent_encoded(std::string_view(input_).substr(p_ + 1, end - p_ - 1),
                                     special_ ? EncodeSet::SpecialQuery : EncodeSet::Query);
            p_ = end;
        }
        if (at(p_) == '#') fragment_ = percent_encoded(std::string_view(input_).substr(p_ + 1), EncodeSet::Fragment);
    }

    // Builds the fields and the text from the same parts. The text also shows what the fields
    // cannot: an empty query or fragment that was present keeps its "?" or "#".
    Url finish(bool opaque) {
        Url url;
        url.scheme = scheme_;
        url.host = host_.value_or("");
        url.port = port_;
        if (opaque) {
            url.path = opaque_path_;
        } else {
            for (const auto& segment : segments_) url.path += "/" + segment;
        }
        url.query = query_.value_or("");
        url.fragment = fragment_.value_or("");

        url.text = scheme_ + ":";
        if (host_) {
            url.text += "//";
            if (!username_.empty() || !password_.empty()) {
                url.text += username_;
                if (!password_.empty()) url.text += ":" + password_;
                url.text += "@";
            }
            url.text += *host_;
            if (port_) url.text += ":" + std::to_string(*port_);
        } else if (!opaque && segments_.size() > 1 && segments_.front().empty()) {
            // Without it, a path that begins with an empty segment would read back as a host.
            url.text += "/.";
        }
        // The "/." is in the text only. "foo:/a/..//b" has the path "//b" and the text
        // "foo:/.//b".
        url.text += url.path;
        if (query_) url.text += "?" + *query_;
        if (fragment_) url.text += "#" + *fragment_;
        return url;
    }

    std::string input_;
    std::string scheme_;
    bool special_ = false;
    std::size_t p_ = 0;
    std::string username_, password_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::vector<std::string> segments_;
    std::string opaque_path_;
    std::optional<std::string> query_, fragment_;
};

}  // namespace

Result<Url> parse_url(std::string_view text) {
    std::string input = strip_input(text);
    std::size_t scheme_len = scheme_length(input);
    if (scheme_len == 0) return fail("relative URL without a base");
    // The scheme must be copied out before the input is moved into the Parser.
    std::string scheme = ascii_lower(std::string_view(input).substr(0, scheme_len));
    return Parser(std::move(input), std::move(scheme)).parse(scheme_len + 1);
}

// Works on bytes and ignores the locale; bytes above 0x7F pass unchanged, so UTF-8 text stays
// intact.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace platform
