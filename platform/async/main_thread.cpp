#include "platform/async/main_thread.h"

#include <glib.h>

#include <thread>

namespace platform {

namespace {
std::thread::id main_thread_id;

gboolean run_posted(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    (*fn)();
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

void claim_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool is_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void post_to_main(std::function<void()> fn) {
    // An idle source always runs in the main loop; invoking the context would run fn right here
    // whenever this thread happens to acquire it.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)), free_posted);
}

}  // namespace platform
