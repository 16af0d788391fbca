// The one builder of every webview window: the main window, additional windows, page-requested ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/app/config.h"
#include "platform/gtk/app.h"
#include "platform/core/framework_config.h"
#include "platform/gtk/window_builder.h"

namespace quab {

enum class IoErrorKind { NotFound, InvalidInput, InvalidData, PermissionDenied, AlreadyExists, Other };

// An I/O error with its kind, or the platform layer's own build error (kind Other).
struct BuildError {
    IoErrorKind kind = IoErrorKind::Other;
    std::string text;
};

using BuildResult = platform::Result<platform::Window, BuildError>;

struct WindowBuildRequest {
    platform::WindowUrl url;  // application location or external address
    std::string_view label;
    bool visible = false;
    std::optional<platform::NewWindowFeatures> features;
};

// A hidden window without features on the configured start URL.
BuildResult build_window_from_config(platform::App& app, const QuabConfig& config,
                                     const platform::FrameworkConfig& settings, std::string_view label);

BuildResult build_window(platform::App& app, const QuabConfig& config, const platform::FrameworkConfig& settings,
                         WindowBuildRequest request);

// Every navigation is allowed: link routing belongs to the page scripts.
bool allow_navigation(const platform::Url& url);

// "--disable-blink-features=AutomationControlled" and the pieces the switches add.
std::string browser_arguments(const WindowConfig& config);

}  // namespace quab
