/*
 * Numbers additional windows; the atomic increment keeps concurrent callers' labels distinct, from
 * "quab-1".
 */
#include "src/app/window_labels.h"

namespace quab {

std::string next_window_label(MultiWindowState& state) {
    std::uint32_t n = state.window_counter.fetch_add(1) + 1;
    return "quab-" + std::to_string(n);
}

}  // namespace quab
