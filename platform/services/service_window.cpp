// The platform layer's window service: operations on a window addressed by its label.
#include "platform/policy/call_args.h"
#include "platform/services/service_table.h"
#include "platform/services/services.h"

namespace platform {

namespace {

using Json = nlohmann::json;

// One command on the window the call names; the value it resolves with, or its failure.
using WindowCommand = Result<Json> (*)(Window& window, const Json& args, std::string_view command);

// Turns the outcome of an operation without a value into a command's result: success resolves with
// null, failure keeps its text.
Result<Json> done(Result<void> result) {
    if (!result) return Err{result.error()};
    return Json(nullptr);
}

// As done, for operations that give a value which converts to JSON directly.
template <class T>
Result<Json> value_of(Result<T> result) {
    if (!result) return Err{result.error()};
    return Json(*result);
}

// Runs a setter that takes one bool, read from the argument `value`. The setter comes as a member
// pointer, so one function serves both set_fullscreen and set_resizable, and a bad `value` leaves
// the window untouched.
Result<Json> with_flag(const Json& args, std::string_view command, Result<void> (Window::*op)(bool), Window& w) {
    auto value = read_arg<bool>(args, command, "value");
    if (!value) return Err{value.error()};
    return done((w.*op)(*value));
}

// A command on the window that the call's `label` names.
ServiceCommand on_window(WindowCommand op) {
    // Finds the window before the command runs, so the commands in the table can rely on having
    // one. The label comes from the arguments, so a page can name a window other than its own.
    return [op](App& app, const Json& args, std::string_view command) -> Result<Json> {
        auto label = read_arg<std::string>(args, command, "label");
        if (!label) return Err{label.error()};
        auto window = app.get_window(*label);
        // A label without a window fails here with the label in the text, and the command does not
        // run.
        if (!window) return fail("Window `" + *label + "` not found");
        // The arguments go along whole, because some commands read more than the label from them.
        return op(*window, args, command);
    };
}

ServiceCommands window_commands() {
    return {
        {"close", on_window([](Window& w, const Json&, std::string_view) { return done(w.close()); })},
        {"is_fullscreen",
         on_window([](Window& w, const Json&, std::string_view) { return value_of(w.is_fullscreen()); })},
        {"maximize", on_window([](Window& w, const Json&, std::string_view) { return done(w.maximize()); })},
        {"minimize", on_window([](Window& w, const Json&, std::string_view) { return done(w.minimize()); })},
        {"set_fullscreen", on_window([](Window& w, const Json& args, std::string_view command) {
             return with_flag(args, command, &Window::set_fullscreen, w);
         })},
        {"set_resizable", on_window([](Window& w, const Json& args, std::string_view command) {
             return with_flag(args, command, &Window::set_resizable, w);
         })},
        {"start_dragging",
         on_window([](Window& w, const Json&, std::string_view) { return done(w.start_dragging()); })},
        {"theme", on_window([](Window& w, const Json&, std::string_view) -> Result<Json> {
             // The theme is an enum, so it is turned into a text by hand here instead of going
             // through value_of.
             auto theme = w.theme();
             if (!theme) return Err{theme.error()};
             // Dark is the one value tested for; whatever else the window reports reads as light.
             return Json(*theme == Theme::Dark ? "dark" : "light");
         })},
        {"toggle_maximize",
         on_window([](Window& w, const Json&, std::string_view) { return done(w.toggle_maximize()); })},
    };
}

}  // namespace

Service window_service() { return table_service("window", window_commands()); }

}  // namespace platform
