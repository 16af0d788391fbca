// The platform layer's path service: POSIX path logic and the user's base directories.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files/paths.h"
#include "platform/files/posix_path.h"
#include "platform/services/service_args.h"
#include "platform/services/service_table.h"
#include "platform/services/services.h"

namespace platform {

namespace {

using Json = nlohmann::json;

std::string current_directory() {
    std::string buffer(4096, '\0');
    if (!::getcwd(buffer.data(), buffer.size())) return "/";
    return buffer.c_str();
}

posix_path::BaseDirectoryInputs directory_inputs(const App& app) {
    posix_path::BaseDirectoryInputs inputs;
    inputs.env = [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
    auto home = home_dir();
    inputs.home = home ? *home : "/";
    if (auto config = config_dir()) {
        std::ifstream in(*config + "/user-dirs.dirs");
        inputs.user_dirs.assign(std::istreambuf_iterator<char>(in), {});
    }
    inputs.identifier = app.context().config.identifier;
    return inputs;
}

// A command of the one text argument `path`.
ServiceCommand of_path(Json (*op)(const std::string& path)) {
    return [op](App&, const Json& args, std::string_view command) -> Result<Json> {
        auto path = text_arg(args, command, "path");
        if (!path) return Err{path.error()};
        return op(*path);
    };
}

// A command of the one text list argument `paths`.
ServiceCommand of_paths(Json (*op)(const std::vector<std::string>& paths)) {
    return [op](App&, const Json& args, std::string_view command) -> Result<Json> {
        auto paths = text_list_arg(args, command, "paths");
        if (!paths) return Err{paths.error()};
        return op(*paths);
    };
}

Result<Json> basename(App&, const Json& args, std::string_view command) {
    auto path = text_arg(args, command, "path");
    auto ext = optional_text_arg(args, command, "ext");
    if (!path) return Err{path.error()};
    if (!ext) return Err{ext.error()};
    return Json(posix_path::basename(*path, ext->value_or("")));
}

Result<Json> resolve_directory(App& app, const Json& args, std::string_view command) {
    auto directory = text_arg(args, command, "directory");
    if (!directory) return Err{directory.error()};
    auto below = optional_text_arg(args, command, "path");
    if (!below) return Err{below.error()};
    auto base = posix_path::base_directory(*directory, directory_inputs(app));
    if (!base) return Err{base.error()};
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
        {"resolve",
         of_paths([](const std::vector<std::string>& parts) {
             return Json(posix_path::resolve(parts, current_directory()));
         })},
        {"resolve_directory", resolve_directory},
    };
}

}  // namespace

Service path_service() { return table_service("path", path_commands()); }

}  // namespace platform
