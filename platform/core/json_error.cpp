/*
 * Cuts the JSON library's leading tag off a message and returns other text unchanged.
 */
#include "platform/core/json_error.h"

namespace platform {

std::string json_error_text(std::string what) {
    if (what.rfind("[json.exception.", 0) == 0) {
        auto close = what.find("] ");
        if (close != std::string::npos) what.erase(0, close + 2);
    }
    return what;
}

}  // namespace platform
