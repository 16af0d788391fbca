// A window handle, addressed by label. It does not keep the window alive: operations on a
// closed window fail with an error. Safe to use from any thread; GTK work runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/result.h"

namespace platform {

struct WindowImpl;

enum class Theme { Light, Dark };

class Window {
public:
    Window(std::string label, std::weak_ptr<WindowImpl> impl) : label_(std::move(label)), impl_(std::move(impl)) {}

    const std::string& label() const { return label_; }
    bool is_open() const { return !impl_.expired(); }

    Result<void> show();
    Result<void> hide();
    Result<void> minimize();
    Result<void> unminimize();
    Result<void> maximize();
    Result<void> toggle_maximize();
    Result<void> set_focus();
    Result<void> set_title(std::string title);
    Result<void> set_resizable(bool resizable);
    Result<void> set_fullscreen(bool fullscreen);
    Result<void> close();
    Result<void> start_dragging();
    Result<bool> is_visible() const;
    Result<bool> is_fullscreen() const;
    Result<bool> is_maximized() const;
    // Explicit light or dark; none follows the system.
    Result<void> set_theme(std::optional<Theme> theme);
    Result<Theme> theme() const;
    // The launcher entry's count; none hides it.
    Result<void> set_badge_count(std::optional<std::int64_t> count);
    // The webview's zoom factor (1.0 = 100 %).
    Result<void> set_zoom(double factor);
    Result<double> zoom() const;
    Result<std::string> url() const;
    // Evaluates a script in the page without waiting for it.
    Result<void> eval(std::string script);
    // Evaluates a script and hands its JSON value (or the exception text) to done on the main thread.
    void evaluate(std::string script, std::function<void(Result<nlohmann::json>)> done);
    // Runs body as an async function (it may await) and hands over what it returns.
    void call_async_function(std::string body, std::function<void(Result<nlohmann::json>)> done);
    Result<void> open_devtools();

    std::shared_ptr<WindowImpl> impl() const { return impl_.lock(); }

private:
    std::string label_;
    std::weak_ptr<WindowImpl> impl_;
};

}  // namespace platform
