/*
 * Looks a command up by name, runs it and settles the call with its value or failure;
 * table_service wraps this as a service that owns its table. An unknown name returns false and
 * leaves the call unsettled for the caller.
 */
#include "platform/services/service_table.h"

#include <utility>

namespace platform {

bool run_service_command(const ServiceCommands& commands, App& app, std::string_view command, Invocation& call) {
    auto it = commands.find(command);
    if (it == commands.end()) return false;
    auto result = it->second(app, call.args(), command);
    if (result) call.resolve(std::move(*result));
    else call.reject(result.error());
    return true;
}

Service table_service(std::string name, ServiceCommands commands) {
    Service service;
    service.name = std::move(name);
    service.command = [commands = std::move(commands)](App& app, std::string_view command, Invocation& call) {
        return run_service_command(commands, app, command, call);
    };
    return service;
}

}  // namespace platform
