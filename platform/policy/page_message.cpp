/*
 * Reads the JSON text a page sends and takes a page call out of it. Reader walks the text once
 * with a single index that all its methods share: each begins at the index and, on success, leaves
 * it just past what it read. read_page_json runs value and then finished, so that trailing text is
 * refused, and decode_page_message picks the call's members from the result. Unpaired surrogate
 * escapes are kept rather than refused, and the last functions find or replace them in texts read
 * this way.
 */
#include "platform/policy/page_message.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

using Json = nlohmann::json;

// Good for one text: call value, then finished. It only views the text, which must outlive it.
// After a failure the index and the output are left half way, so neither is of further use.
class Reader {
    struct Open {
        Json* container;  // stays in place: only the innermost container grows
        std::string key;  // the object member being read
    };

public:
    explicit Reader(std::string_view text) : s_(text) {}

    // Iterative, so that the depth of the value costs no stack.
    bool value(Json& out) {
        std::vector<Open> open;  // the arrays and objects being read, innermost last
        // Where the next value is to be stored. enter moves it to a fresh element or member before
        // each turn of the loop.
        Json* slot = &out;
        for (;;) {
            skip_space();
            if (at_end()) return false;
            char c = s_[i_];
            if (c == '{' || c == '[') {
                ++i_;
                *slot = c == '{' ? Json::object() : Json::array();
                skip_space();
                // The only place where a closing bracket may stand in for a first element. After a
                // comma enter has already promised another one, so "[1,]" fails in scalar and an
                // object's trailing comma fails for want of a key.
                if (at_end() || s_[i_] != (c == '{' ? '}' : ']')) {
                    open.push_back({slot, {}});
                    if (!enter(open.back(), slot)) return false;
                    continue;
                }
                ++i_;  // empty, and so complete
            } else if (!scalar(*slot)) {
                return false;
            }
            // A value is complete: close what ends here, then go on to the next element or member.
            for (;;) {
                // The outermost value is done. Whatever follows it is left for finished to judge.
                if (open.empty()) return true;
                skip_space();
                if (at_end()) return false;
                Open& top = open.back();
                // The bracket must match the container's kind: in "[1}" the brace is neither the
                // closer nor a comma, so the text is refused. The loop then repeats because one
                // value can end several containers, as in "[[1]]".
                if (s_[i_] == (top.container->is_object() ? '}' : ']')) {
                    ++i_;
                    open.pop_back();
                    continue;
                }
                if (s_[i_] != ',') return false;
                ++i_;
                if (!enter(top, slot)) return false;
                break;
            }
        }
    }

    bool finished() {
        skip_space();
        return at_end();
    }

private:
    bool at_end() const { return i_ >= s_.size(); }

    void skip_space() {
        while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    // Makes the slot of the next element of an array, or reads the key of an object's next member.
    bool enter(Open& top, Json*& slot) {
        if (top.container->is_array()) {
            top.container->push_back(nullptr);
            // Taken after push_back, which may move the elements. Nothing points at the earlier
            // ones by then, as they are complete and off the stack.
            slot = &top.container->back();
            return true;
        }
        skip_space();
        // string skips the opening quote without looking at it, so the quote is tested first.
        if (at_end() || s_[i_] != '"' || !string(top.key)) return false;
        skip_space();
        if (at_end() || s_[i_] != ':') return false;
        ++i_;
        slot = &(*top.container)[top.key];  // a repeated key keeps its last value, as JSON.parse does
        *slot = nullptr;
        return true;
    }

    bool scalar(Json& out) {
        char c = s_[i_];
        if (c == '"') {
            std::string text;
            if (!string(text)) return false;
            out = std::move(text);
            return true;
        }
        // literal leaves the index alone when the word differs, so the attempts can follow one
        // another and end in number. For "truex" the word matches and the x is refused later, by
        // value or finished.
        if (literal("true")) return out = true, true;
        if (literal("false")) return out = false, true;
        if (literal("null")) return out = nullptr, true;
        return number(out);
    }

    bool literal(std::string_view word) {
        // substr stops at the end of the text, so a cut-off word simply compares unequal.
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    bool number(Json& out) {
        // The JSON grammar is checked by hand because from_chars is looser and would take forms
        // such as "01" or "1.". Here "01" ends after the 0, and the 1 is then refused as stray
        // text.
        std::size_t start = i_;
        if (!at_end() && s_[i_] == '-') ++i_;
        if (at_end()) return false;
        if (s_[i_] == '0') {
            ++i_;
        } else if (s_[i_] >= '1' && s_[i_] <= '9') {
            while (!at_end() && is_digit(s_[i_])) ++i_;
        } else {
            return false;
        }
        bool integer = true;
        if (!at_end() && s_[i_] == '.') {
            integer = false;
            ++i_;
            if (at_end() || !is_digit(s_[i_])) return false;
            while (!at_end() && is_digit(s_[i_])) ++i_;
        }
        if (!at_end() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            integer = false;
            ++i_;
            if (!at_end() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (at_end() || !is_digit(s_[i_])) return false;
            while (!at_end() && is_digit(s_[i_])) ++i_;
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + i_;
        if (integer) {
            // Like the usual reader: unsigned when not negative, signed when negative, floating when out of range.
            if (*first == '-') {
                // "-0" becomes the integer 0 and loses its sign; "-0.0" goes on to the double
                // below and keeps it.
                std::int64_t v = 0;
                if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last)
                    return out = v, true;
            } else {
                std::uint64_t v = 0;
                if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last)
                    return out = v, true;
            }
        }
        // Reached with a fraction or an exponent, or with an integer too large for 64 bits:
        // 18446744073709551616 overflows the unsigned read and becomes a double.
        double v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ptr != last) return false;
        if (r.ec == std::errc::result_out_of_range) return false;  // beyond the doubles, as the usual reader
        out = v;
        return true;
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    int hex4() {
        // Cannot wrap, as the index never passes the end of the text. Every failure returns -1
        // with the index unmoved; success moves it by four and gives 0 to 0xFFFF.
        if (s_.size() - i_ < 4) return -1;
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_ + k];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        i_ += 4;
        return v;
    }

    // Does not refuse surrogates: U+D800 comes out as ED A0 80, the form find_lone_surrogate looks
    // for. An ordinary character such as U+20AC becomes E2 82 AC.
    static void put_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Length of the valid UTF-8 sequence at i_, or 0.
    std::size_t utf8_length() const {
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s_[i_ + k]); };
        // Checks the bound before it reads, so a sequence cut off by the end of the text counts as
        // invalid. byte(0) has no such check and needs the index to be inside the text.
        auto tail = [&](std::size_t k) { return i_ + k < s_.size() && (byte(k) & 0xC0) == 0x80; };
        unsigned char b = byte(0);
        if (b < 0x80) return 1;
        // Lead bytes C0 and C1 could only spell characters that fit in one byte, so they fall
        // through to 0.
        if (b >= 0xC2 && b <= 0xDF) return tail(1) ? 2 : 0;
        if (b >= 0xE0 && b <= 0xEF) {
            if (!tail(1) || !tail(2)) return 0;
            if (b == 0xE0 && byte(1) < 0xA0) return 0;
            if (b == 0xED && byte(1) > 0x9F) return 0;
            return 3;
        }
        if (b >= 0xF0 && b <= 0xF4) {
            if (!tail(1) || !tail(2) || !tail(3)) return 0;
            // The same limits for four bytes: after F0 a smaller second byte would fit in three,
            // and after F4 a larger one would exceed U+10FFFF.
            if (b == 0xF0 && byte(1) < 0x90) return 0;
            if (b == 0xF4 && byte(1) > 0x8F) return 0;
            return 4;
        }
        return 0;
    }

    // Reads both texts and object keys, decoded into out. The index must be on the opening quote;
    // on failure out holds whatever was read so far.
    bool string(std::string& out) {
        out.clear();
        ++i_;  // the opening quote
        for (;;) {
            if (at_end()) return false;
            unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            // JSON wants control characters escaped, so a raw line break or tab inside a string
            // ends the reading.
            if (c < 0x20) return false;
            if (c != '\\') {
                std::size_t n = utf8_length();
                if (n == 0) return false;
                out.append(s_.substr(i_, n));
                i_ += n;
                continue;
            }
            // Steps over the backslash; a text that ends right there fails.
            if (++i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    int unit = hex4();
                    if (unit < 0) return false;
                    std::uint32_t cp = static_cast<std::uint32_t>(unit);
                    if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
                        std::size_t back = i_;
                        i_ += 2;
                        int low = hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
                        } else {
                            i_ = back;  // a lone high surrogate; the next escape is read on its own
                        }
                    }
                    put_utf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// An absent member and one of another type both give an empty text, so neither makes
// decode_page_message fail.
std::string text_member(const Json& message, const char* key) {
    auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<Json> read_page_json(std::string_view text) {
    Reader reader(text);
    Json value;
    // Both calls are needed, in this order: value stops after the first complete value, so "{} x"
    // is refused only by finished.
    if (!reader.value(value) || !reader.finished()) return fail("invalid JSON");
    return value;
}

Result<PageMessage> decode_page_message(std::string_view text) {
    auto message = read_page_json(text);
    // Broken JSON and a well-formed value that is not an object get the same error; the reader's
    // own text is dropped.
    if (!message || !message->is_object()) return fail("invalid page call");
    PageMessage decoded;
    decoded.name = text_member(*message, "n");
    decoded.token = text_member(*message, "t");
    decoded.href = text_member(*message, "h");
    // Moved, not copied, which is fine as message is local and not read again. Without this member
    // args stays as PageMessage initializes it.
    if (auto it = message->find("a"); it != message->end()) decoded.args = std::move(*it);
    return decoded;
}

namespace {

// Where the next lone surrogate starts, or npos. In valid UTF-8, 0xED is followed by 0x80..0x9F
// only; 0xA0..0xBF make U+D800..U+DFFF.
std::size_t find_lone_surrogate(std::string_view text, std::size_t from) {
    // Adding to i rather than subtracting from the size keeps texts shorter than three bytes from
    // wrapping. Stepping by single bytes cannot match inside another character, because ED is
    // never a continuation byte.
    for (std::size_t i = from; i + 2 < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) == 0xED && static_cast<unsigned char>(text[i + 1]) >= 0xA0 &&
            static_cast<unsigned char>(text[i + 1]) <= 0xBF)
            return i;
    return std::string_view::npos;
}

}  // namespace

bool has_lone_surrogate(std::string_view text) { return find_lone_surrogate(text, 0) != std::string_view::npos; }

std::string replace_lone_surrogates(std::string text) {
    // U+FFFD also takes three bytes, so the text keeps its length and the search resumes right
    // behind the replacement. Two lone surrogates in a row become two marks.
    for (std::size_t at = find_lone_surrogate(text, 0); at != std::string::npos; at = find_lone_surrogate(text, at + 3))
        text.replace(at, 3, "\xef\xbf\xbd");
    return text;
}

}  // namespace platform
