// A service's commands that answer at once, as a table by name: each gives the value its call
// resolves with, or the failure it is rejected with.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/gtk/app.h"
#include "platform/core/result.h"

namespace platform {

using ServiceCommand =
    std::function<Result<nlohmann::json>(App& app, const nlohmann::json& args, std::string_view command)>;
using ServiceCommands = std::map<std::string, ServiceCommand, std::less<>>;

// Runs the command of that name and settles the call with its outcome; false when the table has none.
bool run_service_command(const ServiceCommands& commands, App& app, std::string_view command, Invocation& call);

// A service whose commands are those of the table.
Service table_service(std::string name, ServiceCommands commands);

}  // namespace platform
