// How a JSON value is named in reading errors ("invalid type: {}, expected {}").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace platform {

std::string unexpected_bool(bool value);
std::string unexpected_signed(std::int64_t value);
std::string unexpected_unsigned(std::uint64_t value);
std::string unexpected_float(double value);
std::string unexpected_string(std::string_view value);
std::string unexpected_null();
std::string unexpected_map();
std::string unexpected_sequence();

// The description of any parsed value, by its kind.
std::string unexpected(const nlohmann::json& value);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);

// A quoted, escaped rendering of a text, as it appears in error messages; a lone surrogate
// (see read_page_json) shows as U+FFFD, as the page would show it.
std::string quoted(std::string_view text);

// Shortest text that reads back as the same double, always with a fraction
// or an exponent: 1200.0, 0.5, 1e+16, 1.5e-7.
std::string format_double(double value);

}  // namespace platform
