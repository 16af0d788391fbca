/*
 * UTF-8 helpers built around one strict decoder that reports a length, with 0 for invalid input.
 * Validation, trimming and lossy conversion step through text by that length, and the lossy path
 * asks a second helper how many bytes to skip after a failure. Counting and ASCII case mapping
 * work on single bytes without decoding.
 */
#include "src/util/text.h"

namespace quab {

namespace {

// Decodes one scalar value at text[i]; returns its length, or 0 when invalid.
std::size_t decode(std::string_view text, std::size_t i, char32_t& out) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the ASCII test below.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t length;
    char32_t value;
    char32_t min;
    // The lead byte's high bits give the length and its low bits start the value; `min` is the
    // smallest value that needs that length.
    if ((b0 & 0xE0) == 0xC0) length = 2, value = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0) length = 3, value = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0) length = 4, value = b0 & 0x07, min = 0x10000;
    else return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past Unicode's end, and
    // surrogates.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return length;
}

// Length of the valid UTF-8 prefix of a broken sequence, for one U+FFFD per maximal subpart.
std::size_t invalid_length(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    std::size_t want = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 >= 0xF0 && b0 <= 0xF4) ? 4 : 1;
    if (b0 < 0xC2) return 1;
    std::size_t k = 1;
    while (k < want && i + k < text.size()) {
        unsigned char b = byte(i + k);
        unsigned char lo = 0x80, hi = 0xBF;
        // Only the second byte has narrower bounds, which exclude overlong forms, surrogates and
        // values above U+10FFFF. So ED A0 80 stops at length 1, and E2 82 41 gives 2, leaving the
        // "A" to be read next.
        if (k == 1) {
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        }
        if (b < lo || b > hi) break;
        ++k;
    }
    return k;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    char32_t c;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = decode(text, i, c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    char32_t c;
    while (begin < end) {
        std::size_t n = decode(text, begin, c);
        if (n == 0 || !is_unicode_whitespace(c)) break;
        begin += n;
    }
    while (end > begin) {
        // Steps back over continuation bytes to a lead byte, so U+3000 (E3 80 80) is removed
        // whole.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t n = decode(text, start, c);
        // The decoded character must end exactly at `end`; otherwise stray continuation bytes
        // follow it and trimming stops.
        if (n == 0 || start + n != end || !is_unicode_whitespace(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::size_t count_scalar_values(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char b : text)
        if ((b & 0xC0) != 0x80) ++count;
    return count;
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    char32_t c;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = decode(bytes, i, c);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // At least 1, so the loop always advances.
            i += invalid_length(bytes, i);
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte characters lie outside A-Z, so UTF-8 stays intact, whatever the locale.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace quab
