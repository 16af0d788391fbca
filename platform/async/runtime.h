// The async runtime: a small pool of workers for tasks, and their timer.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Runs task on a worker; nobody waits for it.
void spawn(std::function<void()> task);

// Suspends the calling task for the given time.
void sleep_for(std::chrono::milliseconds duration);

}  // namespace platform
