/*
 * Runs dunst as a child process on the session bus and reads back the notifications it received.
 * The constructor writes a configuration, forks, and iterates the main loop until the notification
 * bus name has an owner; the destructor ends the child and removes the file. history() questions
 * dunst through blocking D-Bus calls, and wait_for() repeats it with main-loop time in between, so
 * that the application in this same process can go on working.
 */
#include "tests/integration/support/notification_daemon.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/integration/support/harness.h"

namespace quab_test {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// dunst's history holds no hints, so a rule marks what the "desktop-entry" hint matched by its category.
constexpr const char* kEntryCategory = "quab-test.desktop-entry";

// Asks the bus itself, so it works before any daemon runs. A failed call counts as no owner, which
// makes the constructor's wait simply ask again.
bool name_has_owner(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kName),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                                  nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// The caller owns the returned reply and must unref it. The error text is copied before the error
// is freed, and the exception passes through history() and wait_for() to the test.
GVariant* call_daemon(GDBusConnection* bus, const char* method) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kName, kPath, "org.dunstproject.cmd0", method, nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
        std::string text = error ? error->message : "no reply";
        if (error) g_error_free(error);
        throw std::runtime_error(std::string("dunst ") + method + ": " + text);
    }
    return reply;
}

// History entries hold each field as a small dictionary {"type": ..., "data": value}.
std::string text_field(GVariant* entry, const char* key) {
    GVariant* value = g_variant_lookup_value(entry, key, nullptr);
    if (!value) return "";
    // The value may still be wrapped in a variant. Both branches yield a reference of their own,
    // so one unref of inner is right in either case. A missing key or a value that is not a string
    // gives an empty text.
    GVariant* inner = g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT) ? g_variant_get_variant(value)
                                                                          : g_variant_ref(value);
    g_variant_unref(value);
    std::string out;
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING)) out = g_variant_get_string(inner, nullptr);
    g_variant_unref(inner);
    return out;
}

}  // namespace

NotificationDaemon::NotificationDaemon(std::string desktop_entry) : desktop_entry_(std::move(desktop_entry)) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) throw std::runtime_error("no session bus");
    // The wait below asks only whether the name has an owner, not which process that is, so a
    // daemon already running would be mistaken for the child.
    if (name_has_owner(bus_)) throw std::runtime_error("another notification daemon owns the bus name");
    gchar* config = nullptr;
    // Creates a uniquely named file, so parallel tests do not share one. The descriptor is not
    // needed, as the contents are written by path.
    int fd = g_file_open_tmp("quab-dunstrc-XXXXXX", &config, nullptr);
    if (fd < 0) throw std::runtime_error("cannot write dunst's configuration");
    ::close(fd);
    config_ = config;
    g_free(config);
    // With a desktop entry the file holds one rule that sets the marker category on matching
    // notifications, which history() looks for; without one the file is empty.
    std::string rules = desktop_entry_.empty() ? ""
                                               : "[entry]\ndesktop_entry = \"" + desktop_entry_ +
                                                     "\"\nset_category = \"" + kEntryCategory + "\"\n";
    g_file_set_contents(config_.c_str(), rules.c_str(), -1, nullptr);
    // The child asks for SIGTERM on its parent's death, so dunst does not outlive a crashed test.
    // If exec fails, _exit skips the exit handlers and stdio buffers inherited from the parent.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::execl("/usr/bin/dunst", "dunst", "-config", config_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A failed exec shows up here as the ten seconds running out. The destructor does not run for
    // an object whose constructor throws, so the child, file and connection are released by hand.
    if (pid_ < 0 || !run_until([this] { return name_has_owner(bus_); }, std::chrono::seconds(10))) {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        ::unlink(config_.c_str());
        g_object_unref(bus_);
        throw std::runtime_error("dunst did not take org.freedesktop.Notifications");
    }
}

// Waiting for the child reaps it and keeps a later instance from starting while this dunst still
// runs.
NotificationDaemon::~NotificationDaemon() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::unlink(config_.c_str());
    g_object_unref(bus_);
}

std::vector<ShownNotification> NotificationDaemon::history() {
    // Closing comes first because dunst moves a notification into its history only once it is no
    // longer displayed.
    g_variant_unref(call_daemon(bus_, "NotificationCloseAll"));
    GVariant* reply = call_daemon(bus_, "NotificationListHistory");
    std::vector<ShownNotification> out;
    // The reply is a tuple whose first child is the array of entries. Each child fetched is a new
    // reference, released separately.
    GVariant* entries = g_variant_get_child_value(reply, 0);
    for (gsize i = 0; i < g_variant_n_children(entries); ++i) {
        GVariant* entry = g_variant_get_child_value(entries, i);
        bool named_entry = !desktop_entry_.empty() && text_field(entry, "category") == kEntryCategory;
        out.push_back({text_field(entry, "appname"), text_field(entry, "summary"), text_field(entry, "body"),
                       text_field(entry, "icon_path"), named_entry ? desktop_entry_ : ""});
        g_variant_unref(entry);
    }
    g_variant_unref(entries);
    g_variant_unref(reply);
    return out;
}

bool NotificationDaemon::wait_for(const std::string& summary, ShownNotification& found,
                                  std::chrono::milliseconds timeout) {
    return run_until(
        [&] {
            // The history is newest first, so of several notifications with the same summary the
            // latest is taken. On a timeout found stays unchanged.
            for (auto& shown : history())
                if (shown.summary == summary) {
                    found = shown;
                    return true;
                }
            // The D-Bus calls in history() do not turn the default main context; this pause does,
            // and also spaces out the queries.
            run_for(std::chrono::milliseconds(50));
            return false;
        },
        timeout);
}

}  // namespace quab_test
