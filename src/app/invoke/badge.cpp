/*
 * Turns the page's badge commands into calls on the main window's badge, which is passed in as a
 * callback, while a process-wide atomic counter remembers where the next increment starts. Each
 * command stores its new counter value before it applies the badge, so the counter keeps that
 * value even when the window is missing or the operation fails. Counts are written out as decimal
 * text and go through the label path, which parses them back, so numbers and labels share one
 * place that calls the window and words its errors.
 */
#include "src/app/invoke/badge.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "src/util/text.h"

namespace quab {

std::atomic<std::int64_t> badge_counter{0};

namespace {

// At most one sign, then ASCII digits only, within the signed 64-bit range.
std::optional<std::int64_t> parse_badge_number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches both an empty text and a lone sign, which has nothing left after its removal.
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    // std::from_chars accepts a leading minus but no plus, so only the minus is put back: "+7" is
    // parsed as "7". Parsing with the minus in place also lets the lowest 64-bit value through,
    // whose magnitude alone would overflow.
    std::string digits = negative ? "-" + std::string(text) : std::string(text);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

bool in_badge_range(std::optional<std::int64_t> count) { return count && *count >= 1 && *count <= MAX_BADGE_COUNT; }

}  // namespace

platform::Result<void> apply_badge_count(const MainWindowBadge& badge, std::optional<std::int64_t> count) {
    if (in_badge_range(count)) return apply_badge_label(badge, std::to_string(*count));
    return apply_badge_label(badge, std::nullopt);
}

platform::Result<void> apply_badge_label(const MainWindowBadge& badge, std::optional<std::string> label) {
    std::optional<std::int64_t> count = label ? parse_badge_number(*label) : std::nullopt;
    std::optional<platform::Result<void>> result = badge(count);
    if (!result) return platform::fail("Main window not found");
    if (!*result) return platform::fail("Failed to set badge count: " + result->error());
    return {};
}

platform::Result<void> increment_dock_badge(const MainWindowBadge& badge) {
    std::int64_t c = badge_counter.load();
    // The test keeps the increment from overflowing, and the two clamps then hold the result in
    // range: 0 becomes 1, and 99999 stays 99999.
    if (c < std::numeric_limits<std::int64_t>::max()) ++c;
    if (c < 1) c = 1;
    if (c > MAX_BADGE_COUNT) c = MAX_BADGE_COUNT;
    badge_counter.exchange(c);
    return apply_badge_count(badge, c);
}

platform::Result<void> set_dock_badge(const MainWindowBadge& badge, std::optional<std::int64_t> count) {
    // A count outside the range acts as a clear: 0 or 100000 stores 0 and removes the badge, so
    // the next increment shows 1.
    bool valid = in_badge_range(count);
    badge_counter.exchange(valid ? *count : 0);
    return apply_badge_count(badge, valid ? count : std::nullopt);
}

platform::Result<void> set_dock_badge_label(const MainWindowBadge& badge, std::optional<std::string> label) {
    // Reset before the label is looked at, so even a label rejected as too long restarts the
    // count.
    badge_counter.exchange(0);
    if (!label) return apply_badge_label(badge, std::nullopt);
    std::string text = is_valid_utf8(*label) ? *label : to_utf8_lossy(*label);
    // `trimmed` is a view into `text`, which must therefore stay alive until the last use below.
    // The length limit applies after trimming and counts Unicode scalar values, not bytes.
    std::string_view trimmed = trim(text);
    if (trimmed.empty()) return apply_badge_label(badge, std::nullopt);
    if (count_scalar_values(trimmed) > MAX_BADGE_LABEL_CHARS)
        return platform::fail("Badge label must be " + std::to_string(MAX_BADGE_LABEL_CHARS) + " characters or fewer");
    return apply_badge_label(badge, std::string(trimmed));
}

platform::Result<void> clear_dock_badge(const MainWindowBadge& badge) {
    badge_counter.exchange(0);
    return apply_badge_count(badge, std::nullopt);
}

}  // namespace quab
