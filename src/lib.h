// Start-up: the program's spine from process start to the running event loop.
#pragma once

namespace quab {

[[noreturn]] void run();
[[noreturn]] void run_app();

}  // namespace quab
