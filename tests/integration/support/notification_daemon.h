// A real desktop notification daemon (dunst) on this test process's session bus and display.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

typedef struct _GDBusConnection GDBusConnection;  // NOLINT(bugprone-reserved-identifier): GLib's own tag

namespace quab_test {

struct ShownNotification {
    std::string app_name;
    std::string summary;
    std::string body;
    std::string icon;
    std::string desktop_entry;  // the daemon's desktop entry, when the notification named it
};

class NotificationDaemon {
public:
    // Starts dunst and waits until it owns org.freedesktop.Notifications; throws when it does not.
    // Notifications whose "desktop-entry" hint names desktop_entry report it back.
    explicit NotificationDaemon(std::string desktop_entry = "");
    ~NotificationDaemon();
    NotificationDaemon(const NotificationDaemon&) = delete;
    NotificationDaemon& operator=(const NotificationDaemon&) = delete;

    // Closes what the daemon shows and returns its history, newest first.
    std::vector<ShownNotification> history();
    // Iterates the main loop until a notification with this summary is in the history.
    bool wait_for(const std::string& summary, ShownNotification& found,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    GDBusConnection* bus_ = nullptr;  // the process's shared session connection, held while the daemon runs
    pid_t pid_ = 0;
    std::string desktop_entry_;
    std::string config_;  // dunst's configuration file
};

}  // namespace quab_test
