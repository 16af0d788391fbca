// GTK is touched on the main thread only; other threads hand work over here.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace platform {

// Marks the calling thread as the main (GTK) thread.
void claim_main_thread();
bool is_main_thread();

// Runs fn on the main thread later, from any thread.
void post_to_main(std::function<void()> fn);

// Runs fn on the main thread and waits for its value; runs it at once on the main thread.
template <class F>
auto run_on_main(F fn) -> std::invoke_result_t<F> {
    if (is_main_thread()) return fn();
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto result = task->get_future();
    post_to_main([task] { (*task)(); });
    return result.get();
}

}  // namespace platform
