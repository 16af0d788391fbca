// Plain POSIX path logic on texts, with no file system access.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::posix_path {

// The last component, trailing slashes ignored; ext is cut off when the name ends with it and is longer.
std::string basename(std::string_view path, std::string_view ext = {});
// Everything before the last component: "." when there is none, "/" at the root.
std::string dirname(std::string_view path);
// From the last dot of the last component, "" when it has none past its leading dots.
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);
// Collapses "//", "." and ".."; keeps a trailing slash; "" becomes ".".
std::string normalize(std::string_view path);
// The non-empty parts joined with "/" and normalized; "." when none is left.
std::string join(const std::vector<std::string>& parts);
// Right to left until a part is absolute, then against cwd; normalized, without a trailing slash.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);

}  // namespace platform::posix_path
