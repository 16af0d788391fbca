// Helpers for tests of the page scripts: recorders of page-bridge calls and console output, and
// trusted input on an X server of the test's own.
#pragma once

#include <gdk/gdkx.h>
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gtk/internal.h"
#include "tests/integration/support/harness.h"
#include "tests/integration/support/page_url.h"

namespace quab_test {

// A JavaScript string literal of the text.
inline std::string js_text(const std::string& text) { return nlohmann::json(text).dump(); }

// A script that wraps pageBridge.invoke so that every call is recorded in window.__calls as
// [name, args]. Calls whose name is in `answered` resolve with null at once instead of reaching the
// native side (their effect would be outside the test: the default browser, a notification daemon);
// those in `refused` are rejected with "refused". Every other call goes on to the native side.
// Usable in a page's own <script> too, to see the calls the page scripts make while loading.
inline std::string bridge_call_recorder(const std::vector<std::string>& answered,
                                        const std::vector<std::string>& refused = {}) {
    return "(() => { const answered = " + nlohmann::json(answered).dump() +
           ", refused = " + nlohmann::json(refused).dump() + R"(;
        const original = pageBridge.invoke;
        window.__calls = [];
        pageBridge.invoke = (name, args) => {
          window.__calls.push([name, args === undefined ? null : args]);
          if (answered.includes(name)) return Promise.resolve(null);
          if (refused.includes(name)) return Promise.reject('refused');
          return original(name, args);
        };
        return true; })())";
}

inline bool record_calls(platform::Window& window, const std::vector<std::string>& answered,
                         const std::vector<std::string>& refused = {}) {
    auto installed = eval(window, bridge_call_recorder(answered, refused));
    return installed && *installed == true;
}

// A script that records what the page writes with console.log, warn and error in window.__console,
// as [level, ...values as text].
inline const char* console_recorder = R"((() => {
    window.__console = [];
    for (const level of ['log', 'warn', 'error']) {
      const original = console[level].bind(console);
      console[level] = (...values) => { window.__console.push([level, ...values.map(String)]); original(...values); };
    }
    return true; })())";

inline bool record_console(platform::Window& window) {
    auto installed = eval(window, console_recorder);
    return installed && *installed == true;
}

// The current address of the window's webview.
inline std::string current_url(platform::Window& window) {
    auto url = window.url();
    return url ? *url : "";
}

// Waits until the window shows this address and its document has loaded.
inline bool wait_for_url(platform::Window& window, const std::string& url, std::chrono::milliseconds timeout = 10s) {
    return run_until(
        [&] {
            if (current_url(window) != url) return false;
            auto state = eval(window, "document.readyState", 2s);
            return state && *state == "complete";
        },
        timeout);
}

// Gives this test process an X server of its own, so that trusted key presses and the keyboard
// focus never meet those of tests running in parallel. It takes effect only before the application
// has opened its display (app() does); the server ends with the process.
inline void use_private_display() {
    static bool started = false;
    if (started || gdk_display_get_default() != nullptr) return;
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    started = true;
}

// Runs xdotool with these arguments; true when it succeeded.
inline bool xdotool(const std::string& arguments) {
    std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The X window of a platform window.
inline unsigned long x_window(platform::Window& window) {
    auto impl = window.impl();
    if (!impl || !impl->window) return 0;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(impl->window));
    return gdk ? gdk_x11_window_get_xid(gdk) : 0;
}

// Gives the window the keyboard focus, as a window manager would, and waits until the page has it.
inline bool focus_window(platform::Window& window) {
    auto xid = x_window(window);
    if (!xid) return false;
    xdotool("windowactivate " + std::to_string(xid));
    xdotool("windowfocus " + std::to_string(xid));
    return run_until(
        [&] {
            auto focused = eval(window, "document.hasFocus()", 2s);
            return focused && *focused == true;
        },
        5s);
}

// A trusted click of the primary button on the middle of the first element that matches selector.
inline bool click_element(platform::Window& window, const std::string& selector) {
    auto middle =
        eval(window, "(() => { const r = document.querySelector(" + js_text(selector) +
                         ").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    auto impl = window.impl();
    if (!middle || !middle->is_array() || !impl || !impl->webview) return false;
    GtkWidget* view = GTK_WIDGET(impl->webview);
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(view), &x, &y);
    if (!gtk_widget_get_has_window(view)) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(view, &allocation);
        x += allocation.x;
        y += allocation.y;
    }
    x += static_cast<int>((*middle)[0].get<double>());
    y += static_cast<int>((*middle)[1].get<double>());
    return xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// Trusted key presses, as the X server delivers them to the focused window.
inline bool press_keys(const std::string& keys) { return xdotool("key --delay 30 " + keys); }

}  // namespace quab_test
