/*
 * Builds the texts that JSON reading errors are made of. The unexpected functions describe the
 * value that was found, and the invalid_ and _field functions put such a description into a
 * sentence. Strings pass through quoted and doubles through format_double, so that page-supplied
 * text is escaped and a double is never mistaken for an integer.
 */
#include "platform/policy/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/policy/page_message.h"

namespace platform {

std::string unexpected_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }
std::string unexpected_signed(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string unexpected_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string unexpected_float(double value) { return "floating point `" + format_double(value) + "`"; }
std::string unexpected_string(std::string_view value) { return "string " + quoted(value); }
std::string unexpected_null() { return "null"; }
std::string unexpected_map() { return "map"; }
std::string unexpected_sequence() { return "sequence"; }

// Goes by the kind the value is stored as, not by its size: 5 held as a double reads "floating
// point `5.0`", while signed and unsigned integers are worded alike.
std::string unexpected(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::boolean: return unexpected_bool(value.get<bool>());
        case nlohmann::json::value_t::number_integer: return unexpected_signed(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: return unexpected_unsigned(value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float: return unexpected_float(value.get<double>());
        case nlohmann::json::value_t::string: return unexpected_string(value.get_ref<const std::string&>());
        case nlohmann::json::value_t::object: return unexpected_map();
        case nlohmann::json::value_t::array: return unexpected_sequence();
        case nlohmann::json::value_t::binary: return "byte array";
        default: return unexpected_null();
    }
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view field) { return "missing field `" + std::string(field) + "`"; }
std::string duplicate_field(std::string_view field) { return "duplicate field `" + std::string(field) + "`"; }

std::string quoted(std::string_view text) {
    std::string out = "\"";
    // Works on bytes, and they must be unsigned: as signed chars, the bytes of a multi-byte UTF-8
    // character could be negative, fall below 0x20 and be escaped one by one. As it is, they are
    // copied through unchanged.
    for (unsigned char c : replace_lone_surrogates(std::string(text))) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string format_double(double value) {
    // Infinities and NaN have no digits to lay out and no JSON form.
    if (!std::isfinite(value)) return "null";
    // Shortest round-trip digits in scientific form, then laid out by exponent.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // 1234.5 arrives as "1.2345e+03" and is taken apart into the digits 12345 and the exponent 3,
    // the power of ten of the first digit. stoi accepts both the plus sign and the leading zero.
    auto e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    int exponent = std::stoi(sci.substr(e + 1));
    bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    std::string out = negative ? "-" : "";
    if (value == 0.0) return out + "0.0";
    // Plain notation covers exponents -5 to 15: 1e15 is written out as 1000000000000000.0 and
    // 0.00001 stays as it is, while 1e-6 keeps its exponent.
    if (exponent < -5 || exponent > 15) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += (exponent < 0 ? "e-" : "e+") + std::to_string(std::abs(exponent));
        return out;
    }
    if (exponent < 0) {
        // 0.00012 has the digits 12 and exponent -4, so three zeros go between the point and the
        // digits.
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
        // No digit falls behind the point. 1200 has the digits 12 and exponent 3, so two zeros are
        // added, then ".0" to mark it as a double.
        out += digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0') + ".0";
    } else {
        // The point falls inside the digits: 12345 with exponent 3 splits after four of them,
        // giving 1234.5.
        out += digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
               digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
    return out;
}

}  // namespace platform
