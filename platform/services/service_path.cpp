// The platform layer's path service: POSIX path logic and the user's named directories.
#include <string>
#include <vector>

#include "platform/files/directories.h"
#include "platform/files/posix_path.h"
#include "platform/policy/call_args.h"
#include "platform/services/service_table.h"
#include "platform/services/services.h"

namespace platform {

namespace {

using Json = nlohmann::json;

// A command of the one text argument `path`.
ServiceCommand of_path(Json (*op)(const std::string& path)) {
    // Keeps only the function pointer, so the operations in the table must be lambdas without
    // captures.
    return [op](App&, const Json& args, std::string_view command) -> Result<Json> {
        auto path = read_arg<std::string>(args, command, "path");
        // A missing or mistyped argument ends the call here, so the operations see only a text
        // that was read.
        if (!path) return Err{path.error()};
        return op(*path);
    };
}

// A command of the one text list argument `paths`.
ServiceCommand of_paths(Json (*op)(const std::vector<std::string>& paths)) {
    return [op](App&, const Json& args, std::string_view command) -> Result<Json> {
        auto paths = read_arg<std::vector<std::string>>(args, command, "paths");
        if (!paths) return Err{paths.error()};
        return op(*paths);
    };
}

Result<Json> basename(App&, const Json& args, std::string_view command) {
    // Both arguments are read before either is checked; when both are bad, the failure of `path`
    // is the one reported.
    auto path = read_arg<std::string>(args, command, "path");
    auto ext = read_arg<std::optional<std::string>>(args, command, "ext");
    if (!path) return Err{path.error()};
    if (!ext) return Err{ext.error()};
    return Json(posix_path::basename(*path, ext->value_or("")));
}

// Gives the named base directory, or a path below it when `path` is given too.
Result<Json> resolve_directory(App& app, const Json& args, std::string_view command) {
    auto directory = read_arg<std::string>(args, command, "directory");
    if (!directory) return Err{directory.error()};
    auto below = read_arg<std::optional<std::string>>(args, command, "path");
    if (!below) return Err{below.error()};
    // The directories depend on the application's identifier, so they are worked out from its
    // configuration on each call. A name that has no directory gives the failure the page sees.
    auto base = base_directory(*directory, process_directory_inputs(app.context().config.identifier));
    if (!base) return Err{base.error()};
    // Missing, null and empty all mean the base directory itself, so join is left out and the base
    // is returned unchanged.
    if (!*below || (*below)->empty()) return Json(*base);
    return Json(posix_path::join({*base, **below}));
}

ServiceCommands path_commands() {
    return {
        {"basename", basename},
        {"dirname", of_path([](const std::string& path) { return Json(posix_path::dirname(path)); })},
        {"extname", of_path([](const std::string& path) { return Json(posix_path::extname(path)); })},
        {"is_absolute", of_path([](const std::string& path) { return Json(posix_path::is_absolute(path)); })},
        {"join", of_paths([](const std::vector<std::string>& parts) { return Json(posix_path::join(parts)); })},
        {"normalize", of_path([](const std::string& path) { return Json(posix_path::normalize(path)); })},
        {"resolve", of_paths([](const std::vector<std::string>& parts) {
             // The working directory is asked for on each call, so a change of it takes effect at
             // once; when it cannot be found, the root stands in.
             return Json(posix_path::resolve(parts, working_dir().value_or("/")));
         })},
        {"resolve_directory", resolve_directory},
    };
}

}  // namespace

// Names outside the table are reported back as not handled, with the call left unsettled.
Service path_service() { return table_service("path", path_commands()); }

}  // namespace platform
