// The framework's path service: POSIX path logic and the user's base directories.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/paths.h"
#include "platform/posix_path.h"
#include "platform/service_args.h"
#include "platform/services.h"

namespace platform {

namespace {

using Json = nlohmann::json;

// Falls back to "/" when getcwd fails, for instance because the directory was deleted or its path
// exceeds the buffer, so resolve still gets an absolute base.
std::string current_directory() {
    std::string buffer(4096, '\0');
    if (!::getcwd(buffer.data(), buffer.size())) return "/";
    // Going through c_str() cuts the string at the terminator; returning the buffer itself would
    // carry its 4096 characters, NULs included.
    return buffer.c_str();
}

// Collects what base_directory needs from the process and the app. It is built anew for each
// resolve_directory call, so an edited user-dirs.dirs is picked up without a restart.
posix_path::BaseDirectoryInputs directory_inputs(const App& app) {
    posix_path::BaseDirectoryInputs inputs;
    inputs.env = [](std::string_view name) -> std::optional<std::string> {
        // The copy supplies the terminating NUL that getenv needs and a string_view does not
        // promise. An unset variable gives nullopt, while one set to nothing gives an empty
        // string.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
    auto home = home_dir();
    inputs.home = home ? *home : "/";
    if (auto config = config_dir()) {
        // A file that cannot be opened yields no characters, so user_dirs ends up empty and no
        // error is raised.
        std::ifstream in(*config + "/user-dirs.dirs");
        inputs.user_dirs.assign(std::istreambuf_iterator<char>(in), {});
    }
    inputs.identifier = app.context().config.identifier;
    return inputs;
}

Result<Json> path_command(const App& app, std::string_view command, const Json& args) {
    // Both readers are lambdas so that a command demands just the argument it uses: join never
    // fails for a missing "path".
    auto path = [&] { return text_arg(args, command, "path"); };
    auto paths = [&] { return text_list_arg(args, command, "paths"); };
    if (command == "basename") {
        auto p = path();
        auto ext = optional_text_arg(args, command, "ext");
        // When both arguments are bad, the failure of "path" is the one reported.
        if (!p) return Err{p.error()};
        if (!ext) return Err{ext.error()};
        return Json(posix_path::basename(*p, ext->value_or("")));
    }
    if (command == "dirname" || command == "extname" || command == "is_absolute" || command == "normalize") {
        auto p = path();
        if (!p) return Err{p.error()};
        if (command == "dirname") return Json(posix_path::dirname(*p));
        if (command == "extname") return Json(posix_path::extname(*p));
        if (command == "is_absolute") return Json(posix_path::is_absolute(*p));
        return Json(posix_path::normalize(*p));
    }
    if (command == "join" || command == "resolve") {
        auto parts = paths();
        if (!parts) return Err{parts.error()};
        if (command == "join") return Json(posix_path::join(*parts));
        // The working directory is looked up at the time of the call, and only for resolve; join
        // works from its parts alone.
        return Json(posix_path::resolve(*parts, current_directory()));
    }
    if (command == "resolve_directory") {
        auto directory = text_arg(args, command, "directory");
        if (!directory) return Err{directory.error()};
        auto below = optional_text_arg(args, command, "path");
        if (!below) return Err{below.error()};
        auto base = posix_path::base_directory(*directory, directory_inputs(app));
        if (!base) return Err{base.error()};
        // A "path" that is absent, null or empty returns the base directory as it is, without
        // passing through join.
        if (!*below || (*below)->empty()) return Json(*base);
        return Json(posix_path::join({*base, **below}));
    }
    return fail("unknown path command " + std::string(command));
}

// Returns false, leaving the call unanswered, for a command outside the list; otherwise it settles
// the call once and returns true. A new command must be added both to this list and to
// path_command.
bool run(App& app, std::string_view command, Invocation& call) {
    static constexpr std::string_view known[] = {"basename", "dirname",   "extname", "is_absolute",
                                                 "join",     "normalize", "resolve", "resolve_directory"};
    if (std::find(std::begin(known), std::end(known), command) == std::end(known)) return false;
    auto result = path_command(app, command, call.args());
    if (result) call.resolve(std::move(*result));
    else call.reject(result.error());
    return true;
}

}  // namespace

Service path_service() {
    Service service;
    service.name = "path";
    service.command = run;
    return service;
}

}  // namespace platform
