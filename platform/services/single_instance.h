// One running instance per user session: the first process owns a name on the session bus; a
// later one hands its command line over to it and ends with status 0 while the application is
// built, before any window exists.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/app.h"

namespace platform {

inline constexpr const char* single_instance_interface = "org.SingleInstance.DBus";

// Called on the bus thread of the running instance with a later process's arguments and
// working directory.
using SecondLaunchHandler = std::function<void(App& app, std::vector<std::string> args, std::string working_directory)>;

// Without a session bus the process runs as an instance of its own.
Service single_instance_service(SecondLaunchHandler handler);

// identifier + ".SingleInstance"
std::string single_instance_bus_name(std::string_view identifier);
// "/" + identifier, "." -> "/", "-" -> "_"
std::string single_instance_object_path(std::string_view identifier);

}  // namespace platform
