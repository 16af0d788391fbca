// The framework's window service: operations on a window addressed by its label.
#include <map>

#include "platform/service_args.h"
#include "platform/services.h"

namespace platform {

namespace {

using Json = nlohmann::json;

// One command on the window the call names; the value it resolves with, or its failure.
using WindowCommand = Result<Json> (*)(Window& window, const Json& args, std::string_view command);

// A success without a value resolves as JSON null, so the page still gets an answer.
Result<Json> done(Result<void> result) {
    if (!result) return Err{result.error()};
    return Json(nullptr);
}

// Counterpart of done for operations that return something; T must be convertible to Json.
template <class T>
Result<Json> value_of(Result<T> result) {
    if (!result) return Err{result.error()};
    return Json(*result);
}

// Shared by the setters that take one boolean. The setter comes as a member pointer and is called
// only after "value" has proved to be a boolean, so a bad argument leaves the window as it was.
Result<Json> with_flag(const Json& args, std::string_view command, Result<void> (Window::*op)(bool), Window& w) {
    auto value = bool_arg(args, command, "value");
    if (!value) return Err{value.error()};
    return done((w.*op)(*value));
}

// The table is built on the first call and then shared. Its string_view keys point at literals,
// which live as long as the program, so no key can dangle.
const std::map<std::string_view, WindowCommand, std::less<>>& window_commands() {
    static const std::map<std::string_view, WindowCommand, std::less<>> commands = {
        {"close", [](Window& w, const Json&, std::string_view) { return done(w.close()); }},
        {"is_fullscreen", [](Window& w, const Json&, std::string_view) { return value_of(w.is_fullscreen()); }},
        {"maximize", [](Window& w, const Json&, std::string_view) { return done(w.maximize()); }},
        {"minimize", [](Window& w, const Json&, std::string_view) { return done(w.minimize()); }},
        {"set_fullscreen",
         [](Window& w, const Json& args, std::string_view command) {
             return with_flag(args, command, &Window::set_fullscreen, w);
         }},
        {"set_resizable",
         [](Window& w, const Json& args, std::string_view command) {
             return with_flag(args, command, &Window::set_resizable, w);
         }},
        {"start_dragging", [](Window& w, const Json&, std::string_view) { return done(w.start_dragging()); }},
        {"theme",
         [](Window& w, const Json&, std::string_view) -> Result<Json> {
             auto theme = w.theme();
             if (!theme) return Err{theme.error()};
             // Dark is the one theme tested for; whatever else the window reports becomes "light".
             return Json(*theme == Theme::Dark ? "dark" : "light");
         }},
        {"toggle_maximize", [](Window& w, const Json&, std::string_view) { return done(w.toggle_maximize()); }},
    };
    return commands;
}

// Checks in a fixed order: command, label, window, then the command's own arguments. Only an
// unknown command returns false, and that happens before the call is touched. From there on the
// call is resolved or rejected once and the result is true, even on failure.
bool run(App& app, std::string_view command, Invocation& call) {
    const auto& commands = window_commands();
    auto it = commands.find(command);
    if (it == commands.end()) return false;
    // The label is required for every command in the table, so it is read here and the handlers
    // receive a window that exists.
    auto label = text_arg(call.args(), command, "label");
    if (!label) {
        call.reject(label.error());
        return true;
    }
    auto window = app.get_window(*label);
    if (!window) {
        call.reject("Window `" + *label + "` not found");
        return true;
    }
    // The command name is passed along because the argument readers quote it in their error texts.
    auto result = it->second(*window, call.args(), command);
    if (result) call.resolve(std::move(*result));
    else call.reject(result.error());
    return true;
}

}  // namespace

Service window_service() {
    Service service;
    service.name = "window";
    service.command = run;
    return service;
}

}  // namespace platform
