/*
 * Saves windows' size, position and mode flags as JSON in the configuration directory and puts
 * them back when a window with the same label is built. Loading passes through read_states and
 * sound_states, so restore meets only values of the expected kind. Saving reads the file again,
 * merges in what capture and filtered yield for the given windows, and replaces the file as a
 * whole, so other windows' entries survive. The flags choose which parts are saved and restored.
 */
#include "platform/services/window_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/gtk/internal.h"
#include "platform/async/main_thread.h"
#include "platform/files/directories.h"

namespace platform {

namespace {

// One copy is captured by the service's callbacks and another is managed by the application, where
// save_window_state finds the file name.
struct StateSettings {
    std::uint32_t flags;
    std::string file_name;
};

// With the configuration directory "/c", identifier "demo" and file name "s.json" this gives
// "/c/demo/s.json". The slash before the name is what write_states relies on to find the
// directory.
Result<std::string> state_path(const App& app, const std::string& file_name) {
    auto config = config_dir();
    if (!config) return config;
    return *config + "/" + app.context().config.identifier + "/" + file_name;
}

// Far above what any number of windows saves; a larger entry at the path is no state of ours.
constexpr off_t max_state_file_size = 1 << 20;

// The keys a window's entry holds and the kind each takes; other keys, and keys of another kind,
// count as absent, so the entry is never more than one level deep.
bool is_sound(const std::string& key, const nlohmann::json& value) {
    // The range test lets restore read these as int without loss. Unsigned is tried first because
    // the library counts unsigned values as integers too: 3000000000 is refused here, -20 passes
    // the signed test, and 12.5 is neither and fails.
    if (key == "width" || key == "height" || key == "x" || key == "y") {
        if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::uint64_t(INT_MAX);
        if (value.is_number_integer())
            return value.get<std::int64_t>() >= INT_MIN && value.get<std::int64_t>() <= INT_MAX;
        return false;
    }
    if (key == "maximized" || key == "visible" || key == "decorated" || key == "fullscreen") return value.is_boolean();
    return false;
}

// Copies into a fresh object instead of pruning the parsed one. An entry that is no object is
// dropped; one with no sound keys stays as an empty object.
nlohmann::json sound_states(const nlohmann::json& parsed) {
    nlohmann::json states = nlohmann::json::object();
    if (!parsed.is_object()) return states;
    for (const auto& [label, entry] : parsed.items()) {
        if (!entry.is_object()) continue;
        nlohmann::json& kept = states[label] = nlohmann::json::object();
        for (const auto& [key, value] : entry.items())
            if (is_sound(key, value)) kept[key] = value;
    }
    return states;
}

// Whatever is at the path, start-up goes on: only a regular file is read (a FIFO is opened without
// waiting for a writer), and of its text only what is sound is kept.
nlohmann::json read_states(const std::string& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return nlohmann::json::object();
    struct stat status {};
    // The check uses the open descriptor, so it describes the very file that is read, even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= max_state_file_size) {
        char buffer[16384];
        ssize_t n;
        // The file may grow after fstat, so the limit is tested again here. Text can pass it by at
        // most one buffer, and the check after the loop then discards everything.
        while (text.size() <= std::size_t(max_state_file_size) && (n = ::read(fd, buffer, sizeof buffer)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // Half a file is not used: the empty text fails to parse and yields no states.
                text.clear();
                break;
            }
            text.append(buffer, std::size_t(n));
        }
    }
    ::close(fd);
    if (text.size() > std::size_t(max_state_file_size)) return nlohmann::json::object();
    // With exceptions off, broken JSON gives a discarded value, which is no object, so
    // sound_states returns an empty one.
    return sound_states(nlohmann::json::parse(text, nullptr, false));
}

// A write may take only part of the text: if 60 of 100 bytes go out, the next round offers the
// remaining 40. A result of 0 counts as failure, so the loop cannot spin.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

// A temporary of its own in the same directory, renamed over the file: a reader never sees half a
// file, and two instances saving at once never write into one temporary.
Result<void> write_states(const std::string& path, const nlohmann::json& states) {
    auto slash = path.rfind('/');
    std::string dir = path.substr(0, slash);
    // The result is not needed here: if the directory is still missing, mkostemp fails next.
    g_mkdir_with_parents(dir.c_str(), 0777);
    std::string temporary = path + ".XXXXXX";
    // Replaces the six X in place, so temporary then holds the real name that rename and unlink
    // need.
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create a temporary beside " + path);
    bool written = write_all(fd, states.dump());
    // close can report a write error that came late, so it must be checked before the rename.
    if (::close(fd) != 0) written = false;
    // rename is tried only after a complete write; on either failure the temporary is removed and
    // the previous file stays.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return fail("cannot replace " + path);
    }
    return {};
}

// A window's state as the file holds it; a maximized or fullscreen window gives no size or position,
// so the saved ones stay those of the normal window.
nlohmann::json capture(const WindowImpl& w) {
    nlohmann::json state = nlohmann::json::object();
    GdkWindowState gdk = gdk_state(w);
    bool maximized = gdk & GDK_WINDOW_STATE_MAXIMIZED;
    bool fullscreen = gdk & GDK_WINDOW_STATE_FULLSCREEN;
    // The keys are left out, not set to zero, so the merge in save keeps the old numbers: a window
    // saved at 800 by 600 and closed maximized still has 800 and 600 in its entry.
    if (!maximized && !fullscreen) {
        int width = 0, height = 0, x = 0, y = 0;
        gtk_window_get_size(w.window, &width, &height);
        gtk_window_get_position(w.window, &x, &y);
        state["width"] = width;
        state["height"] = height;
        state["x"] = x;
        state["y"] = y;
    }
    state["maximized"] = maximized;
    state["fullscreen"] = fullscreen;
    state["visible"] = bool(gtk_widget_get_visible(GTK_WIDGET(w.window)));
    state["decorated"] = bool(gtk_window_get_decorated(w.window));
    return state;
}

// Geometry is set before maximizing and fullscreen, and visibility comes last, so a window shown
// here already has the rest applied.
void restore(const WindowImpl& w, const nlohmann::json& state, std::uint32_t flags) {
    auto number = [&](const char* key) -> std::optional<int> {
        auto it = state.find(key);
        if (it == state.end() || !it->is_number()) return std::nullopt;
        return it->get<int>();
    };
    // value throws if the key holds another type; sound_states has let only booleans through for
    // these keys.
    auto flag = [&](const char* key) { return state.value(key, false); };
    if (flags & state_flags::size) {
        // Both halves must be present. is_sound admits zero and negative numbers, so a size is
        // checked here, while a position may be negative.
        if (auto width = number("width"), height = number("height"); width && height && *width > 0 && *height > 0)
            gtk_window_set_default_size(w.window, *width, *height);
    }
    if (flags & state_flags::position) {
        if (auto x = number("x"), y = number("y"); x && y) gtk_window_move(w.window, *x, *y);
    }
    if ((flags & state_flags::maximized) && flag("maximized")) gtk_window_maximize(w.window);
    // Tests for presence first, since a missing key reads as false and would strip the
    // decorations.
    if ((flags & state_flags::decorations) && state.contains("decorated"))
        gtk_window_set_decorated(w.window, flag("decorated"));
    if ((flags & state_flags::fullscreen) && flag("fullscreen")) gtk_window_fullscreen(w.window);
    if ((flags & state_flags::visible) && state.contains("visible")) {
        if (flag("visible")) gtk_widget_show(GTK_WIDGET(w.window));
        else gtk_widget_hide(GTK_WIDGET(w.window));
    }
}

// A part whose flag is off is left out, so save does not touch what the file already holds for it.
// With only the size flag, width and height alone pass.
nlohmann::json filtered(const nlohmann::json& state, std::uint32_t flags) {
    nlohmann::json out = nlohmann::json::object();
    auto keep = [&](std::uint32_t flag, std::initializer_list<const char*> keys) {
        if (!(flags & flag)) return;
        for (const char* key : keys)
            if (state.contains(key)) out[key] = state[key];
    };
    keep(state_flags::size, {"width", "height"});
    keep(state_flags::position, {"x", "y"});
    keep(state_flags::maximized, {"maximized"});
    keep(state_flags::visible, {"visible"});
    keep(state_flags::decorations, {"decorated"});
    keep(state_flags::fullscreen, {"fullscreen"});
    return out;
}

Result<void> save(const App& app, const std::vector<std::shared_ptr<WindowImpl>>& windows, std::uint32_t flags,
                  const std::string& file_name) {
    auto path = state_path(app, file_name);
    if (!path) return Err{path.error()};
    nlohmann::json states = read_states(*path);
    for (const auto& w : windows) {
        if (!w->window) continue;
        // A label not seen before yields null here and becomes an object, because update needs
        // one. update then overwrites just the keys it is given.
        nlohmann::json& entry = states[w->label];
        if (!entry.is_object()) entry = nlohmann::json::object();
        entry.update(filtered(capture(*w), flags));
    }
    return write_states(*path, states);
}

const StateSettings* settings_of(const App& app) { return app.state<StateSettings>(); }

}  // namespace

Service window_state_service(std::uint32_t flags, std::string file_name) {
    Service service;
    service.name = "window-state";
    auto settings = std::make_shared<StateSettings>(StateSettings{flags, std::move(file_name)});
    service.setup = [settings](App& app) { app.manage(*settings); };
    service.on_window_built = [settings](App& app, Window& window) {
        auto impl = window.impl();
        auto path = state_path(app, settings->file_name);
        if (!impl || !path) return;
        nlohmann::json states = read_states(*path);
        // Without an entry, as on a first run, the window stays as it was built.
        if (auto it = states.find(window.label()); it != states.end() && it->is_object())
            restore(*impl, *it, settings->flags);
    };
    service.on_window_closing = [settings](App& app, Window& window) {
        // A failed save is ignored so that it does not disturb the closing.
        if (auto impl = window.impl()) (void)save(app, {impl}, settings->flags, settings->file_name);
    };
    return service;
}

// Uses the caller's flags, not the service's; only the file name comes from the service's
// settings, or the default when none are managed. The windows are gathered and read on the main
// thread, where GTK calls belong.
Result<void> save_window_state(App& app, std::uint32_t flags) {
    const StateSettings* settings = settings_of(app);
    std::string file_name = settings ? settings->file_name : default_state_file;
    return run_on_main([&]() -> Result<void> {
        std::vector<std::shared_ptr<WindowImpl>> windows;
        for (auto& window : app.windows())
            if (auto impl = window.impl()) windows.push_back(impl);
        return save(app, windows, flags, file_name);
    });
}

}  // namespace platform
