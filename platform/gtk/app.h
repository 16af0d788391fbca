// The application object: services, managed state, command handler, hooks, windows by label.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/context.h"
#include "platform/core/result.h"
#include "platform/gtk/window.h"

namespace platform {

class App;
class Invocation;
class AppBuilder;
struct AppState;

// A service: a named bundle of commands ("plugin:<name>|<command>") and an optional page script.
struct Service {
    std::string name;
    // Handles one granted command; false when the service has no such command.
    std::function<bool(App& app, std::string_view command, Invocation& call)> command;
    std::string page_script;  // added to every page after the page API scripts
    std::function<void(App& app)> setup;
    std::function<void(App& app, Window& window)> on_window_built;
    std::function<void(App& app, Window& window)> on_window_closing;
};

// The reply side of one page call. Settles the page's promise exactly once, from any thread;
// a call dropped without an answer is rejected with `unanswered`.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void settle(bool ok, nlohmann::json value) = 0;
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused };

struct WindowEvent {
    WindowEventKind kind;
    bool close_prevented = false;
    void prevent_close() { close_prevented = true; }
};

// The loop never ends, so readiness is the one event of a run.
enum class RunEventKind { Ready };
struct RunEvent {
    RunEventKind kind;
};

using CommandHandler = std::function<bool(Invocation& call)>;
using SetupHook = std::function<Result<void>(App& app)>;
using WindowEventHook = std::function<void(Window& window, WindowEvent& event)>;
using RunCallback = std::function<void(App& app, const RunEvent& event)>;

class AppBuilder {
public:
    AppBuilder& service(Service service);
    AppBuilder& command_handler(CommandHandler handler);
    AppBuilder& setup(SetupHook hook);
    AppBuilder& on_window_event(WindowEventHook hook);
    // Builds the application from the context; GTK must be initialisable.
    Result<App> build(AppContext context);

private:
    std::vector<Service> services_;
    CommandHandler command_handler_;
    SetupHook setup_;
    std::vector<WindowEventHook> window_hooks_;
};

// A shared handle of the running application; copies refer to the same application.
class App {
public:
    explicit App(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

    // Runs the setup hook when the loop is ready, then the loop; never returns.
    [[noreturn]] void run(RunCallback callback);
    // The setup hook alone, for a caller that drives the main loop itself.
    Result<void> setup();
    // Ends the process with this status, from any thread.
    [[noreturn]] void exit(int status);

    std::optional<Window> get_window(std::string_view label) const;
    std::vector<Window> windows() const;

    // Managed state: one value per type. False when the type already had one.
    template <class T>
    bool manage(T value) {
        return manage_any(typeid(T), std::make_shared<T>(std::move(value)));
    }
    template <class T, class... Args>
    bool emplace_state(Args&&... args) {
        return manage_any(typeid(T), std::make_shared<T>(std::forward<Args>(args)...));
    }
    template <class T>
    T* state() const {
        return static_cast<T*>(state_any(typeid(T)));
    }

    Result<void> add_service(Service service);
    const AppContext& context() const;
    std::optional<RawImage> default_window_icon() const;

    // Tray icons the application holds, by id.
    bool remove_tray(std::string_view id);

    const std::shared_ptr<AppState>& internal() const { return state_; }

private:
    bool manage_any(std::type_index type, std::shared_ptr<void> value);
    void* state_any(std::type_index type) const;

    std::shared_ptr<AppState> state_;
};

// One page call: name, arguments, caller, and the way back.
class Invocation {
public:
    Invocation(App app, Window window, std::string command, nlohmann::json args, std::shared_ptr<Responder> responder);
    Invocation(Invocation&&) noexcept = default;
    Invocation& operator=(Invocation&&) noexcept = default;
    ~Invocation();

    const std::string& command() const { return command_; }
    const nlohmann::json& args() const { return args_; }
    App& app() { return app_; }
    Window& window() { return window_; }

    void resolve(nlohmann::json value = nullptr);
    void reject(nlohmann::json value);
    bool answered() const { return !responder_; }

private:
    App app_;
    Window window_;
    std::string command_;
    nlohmann::json args_;
    std::shared_ptr<Responder> responder_;
};

}  // namespace platform
