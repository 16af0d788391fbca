/*
 * Grabs keys on the X root window and reports their presses and releases to one handler. A
 * registration goes through Grabber::add, which connects on first use, turns the key and modifiers
 * into a keycode and an X mask, and asks the server for the grab. A detached thread reads events
 * from that same connection, matches them against the recorded grabs and calls the handler. One
 * mutex protects the grabs, the held keys and the keyboard mapping, which both sides use. The
 * service's setup must have run before register_shortcut can succeed.
 */
#include "platform/services/global_shortcut.h"

// xcb rather than Xlib: Xlib reports a refused grab (BadAccess) to its process-wide error
// handler, which GDK owns and which aborts on errors it did not trap. A checked xcb request
// hands the error back to the caller instead.
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gtk/internal.h"
#include "platform/async/main_thread.h"

namespace platform {

namespace {

// Both ends count, hence the + 1. Deriving the size from the enum means a key added in between
// without a table entry leaves the last name null, which the static_assert below catches.
constexpr std::size_t named_key_count = std::size_t(Key::MediaTrackPrevious) - std::size_t(Key::Backquote) + 1;

struct NamedKey {
    const char* name;
    xcb_keysym_t keysym;
};

// The named part of Key, in its order: each key's name and its keysym.
// clang-format off
constexpr std::array<NamedKey, named_key_count> named_keys = {{
    {"Backquote", XK_grave}, {"Backslash", XK_backslash}, {"BracketLeft", XK_bracketleft},
    {"BracketRight", XK_bracketright}, {"Comma", XK_comma}, {"Equal", XK_equal}, {"Minus", XK_minus},
    {"Period", XK_period}, {"Quote", XK_apostrophe}, {"Semicolon", XK_semicolon}, {"Slash", XK_slash},
    {"Pause", XK_Pause}, {"Backspace", XK_BackSpace}, {"CapsLock", XK_Caps_Lock}, {"Enter", XK_Return},
    {"Space", XK_space}, {"Tab", XK_Tab}, {"Delete", XK_Delete}, {"End", XK_End}, {"Home", XK_Home},
    {"Insert", XK_Insert}, {"PageDown", XK_Page_Down}, {"PageUp", XK_Page_Up}, {"PrintScreen", XK_Print},
    {"ScrollLock", XK_Scroll_Lock}, {"ArrowDown", XK_Down}, {"ArrowLeft", XK_Left}, {"ArrowRight", XK_Right},
    {"ArrowUp", XK_Up}, {"NumLock", XK_Num_Lock}, {"NumpadAdd", XK_KP_Add}, {"NumpadDecimal", XK_KP_Decimal},
    {"NumpadDivide", XK_KP_Divide}, {"NumpadEnter", XK_KP_Enter}, {"NumpadEqual", XK_KP_Equal},
    {"NumpadMultiply", XK_KP_Multiply}, {"NumpadSubtract", XK_KP_Subtract}, {"Escape", XK_Escape},
    {"AudioVolumeDown", XF86XK_AudioLowerVolume}, {"AudioVolumeUp", XF86XK_AudioRaiseVolume},
    {"AudioVolumeMute", XF86XK_AudioMute}, {"MediaPlay", XF86XK_AudioPlay}, {"MediaPause", XF86XK_AudioPause},
    {"MediaPlayPause", XF86XK_AudioPlay}, {"MediaStop", XF86XK_AudioStop}, {"MediaTrackNext", XF86XK_AudioNext},
    {"MediaTrackPrevious", XF86XK_AudioPrev},
}};
// clang-format on

static_assert(named_keys.back().name, "a name and a keysym for every named key");

// Zero-based distance within a range: KeyC from KeyA is 2.
int index_in(Key key, Key first) { return static_cast<int>(key) - static_cast<int>(first); }

// The tests climb through the enum's ranges in order, so each needs only an upper bound;
// reordering them or the enum would break the lookup. KeyC gives XK_a + 2, which is XK_c. Letters
// use the lowercase keysyms, the ones a key gives without Shift.
xcb_keysym_t keysym_of(Key key) {
    if (key <= Key::KeyZ) return XK_a + index_in(key, Key::KeyA);
    if (key <= Key::Digit9) return XK_0 + index_in(key, Key::Digit0);
    if (key <= Key::F24) return XK_F1 + index_in(key, Key::F1);
    if (key <= Key::Numpad9) return XK_KP_0 + index_in(key, Key::Numpad0);
    return named_keys[index_in(key, Key::Backquote)].keysym;
}

}  // namespace

// The identifier holds the modifiers above bit 16 and the key below it. Control and Shift are 2 |
// 4 = 6 and KeyK is 10, so the id is 6 * 65536 + 10 = 393226.
Shortcut make_shortcut(std::uint32_t modifier_set, Key key) {
    return {modifier_set, key, (modifier_set << 16) | static_cast<std::uint32_t>(key)};
}

// Modifiers appear in a fixed order whatever the caller combined: Alt and Super with F5 reads
// "Super+Alt+F5". Function keys count from 1, so F5, at index 4, needs the + 1 below.
std::string describe(const Shortcut& shortcut) {
    std::string out;
    auto add = [&](std::uint32_t bit, const char* name) {
        if (shortcut.modifiers & bit) out += std::string(name) + "+";
    };
    add(modifiers::super, "Super");
    add(modifiers::control, "Control");
    add(modifiers::alt, "Alt");
    add(modifiers::shift, "Shift");
    Key key = shortcut.key;
    if (key <= Key::KeyZ) out += "Key" + std::string(1, char('A' + index_in(key, Key::KeyA)));
    else if (key <= Key::Digit9) out += "Digit" + std::to_string(index_in(key, Key::Digit0));
    else if (key <= Key::F24) out += "F" + std::to_string(index_in(key, Key::F1) + 1);
    else if (key <= Key::Numpad9) out += "Numpad" + std::to_string(index_in(key, Key::Numpad0));
    else out += named_keys[index_in(key, Key::Backquote)].name;
    return out;
}

namespace {

// Caps Lock has a fixed bit in X, unlike Num Lock, whose bit is looked up in the modifier mapping.
constexpr std::uint16_t lock_mask = XCB_MOD_MASK_LOCK;

// One shortcut as the X server knows it. The list of held keys reuses the type, but there only the
// shortcut and keycode count and mask stays 0.
struct Grab {
    Shortcut shortcut;
    // 0 means that the keyboard has no such key; real X keycodes start at 8.
    xcb_keycode_t keycode = 0;
    std::uint16_t mask = 0;  // X modifier mask without the locks
};

// The X side of the service: one connection, the grabs on its root window, and its event thread.
class Grabber : public std::enable_shared_from_this<Grabber> {
public:
    Grabber(std::weak_ptr<AppState> app, ShortcutHandler handler)
        : app_(std::move(app)), handler_(std::move(handler)) {}

    // Registers one shortcut; it is recorded only once the server has granted all its lock
    // variants, so a failure leaves grabs_ unchanged.
    Result<void> add(const Shortcut& shortcut) {
        // Fetched before locking because run_on_main waits for the main thread; waiting with
        // mutex_ held would deadlock if that thread were itself blocked on the mutex.
        std::string display = x11_display_name();
        std::lock_guard lock(mutex_);
        // Must come before the keycode and mask lookups, which read the mapping that connecting
        // loads.
        if (auto connected = connect_locked(display); !connected) return connected;
        for (const auto& grab : grabs_)
            if (grab.shortcut == shortcut) return fail(describe(shortcut) + " is already registered");
        Grab grab{shortcut, keycode_locked(keysym_of(shortcut.key)), mask_locked(shortcut.modifiers)};
        if (!grab.keycode) return fail("no key of this keyboard gives " + describe(shortcut));
        if (auto grabbed = grab_locked(grab); !grabbed) return grabbed;
        grabs_.push_back(grab);
        return {};
    }

private:
    // The grab must be taken on the X server that the program's windows live on; none on Wayland.
    static std::string x11_display_name() {
        // GDK calls belong on the main thread, while add may run on another. An empty name stands
        // for "not an X11 display" and becomes an error in connect_locked.
        return run_on_main([]() -> std::string {
            GdkDisplay* display = gdk_display_get_default();
            if (!display || !GDK_IS_X11_DISPLAY(display)) return "";
            return gdk_display_get_name(display);
        });
    }

    Result<void> connect_locked(const std::string& name) {
        // Once connected, later calls reuse the connection and ignore the name.
        if (connection_) return {};
        if (name.empty())
            return fail("global shortcuts need X11 key grabs, and this session's display is not an X11 one (Wayland?)");
        int screen_number = 0;
        xcb_connection_t* connection = xcb_connect(name.c_str(), &screen_number);
        // xcb_connect returns an object even on failure, so the error has to be asked for, and
        // that object still has to be released with xcb_disconnect.
        if (int error = xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return fail("cannot connect to the X display " + name + " (xcb error " + std::to_string(error) + ")");
        }
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // Walks to the screen the display name selects: ":0.1" gives screen number 1, so one step
        // is taken. Grabs on another screen's root would miss the keys typed on this one.
        for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
        // Stored only after the error check, so a failed attempt leaves it null and the next add
        // tries again.
        connection_ = connection;
        root_ = screens.data->root;
        load_mapping_locked();
        // Started last, since watch uses connection_ at once. The captured shared_ptr keeps this
        // object alive for as long as the thread runs.
        std::thread([self = shared_from_this()] { self->watch(); }).detach();
        return {};
    }

    // Reads the keyboard's keysym table and modifier bits. Called with mutex_ held, on connecting
    // and again after each keyboard mapping change.
    void load_mapping_locked() {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        min_keycode_ = setup->min_keycode;
        // Both ends are included: keycodes 8 to 255 make 248, which still fits the byte that the
        // request takes.
        std::uint8_t count = setup->max_keycode - setup->min_keycode + 1;
        keysyms_.clear();
        // Left at 0 if the server sends no reply, which makes keycode_locked report every key as
        // missing.
        per_keycode_ = 0;
        if (auto* reply = xcb_get_keyboard_mapping_reply(connection_,
                                                         xcb_get_keyboard_mapping(connection_, min_keycode_, count),
                                                         nullptr)) {
            per_keycode_ = reply->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
            keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
            std::free(reply);
        }
        // Which of Mod1..Mod5 carry Alt, Super and Num Lock differs between keyboard layouts.
        alt_mask_ = XCB_MOD_MASK_1;
        super_mask_ = XCB_MOD_MASK_4;
        num_lock_mask_ = XCB_MOD_MASK_2;
        if (auto* reply = xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr)) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
            int per = reply->keycodes_per_modifier;
            // The reply is a table of eight rows, Shift, Lock, Control and Mod1 to Mod5, with
            // `per` keycodes each. Starting at row 3 skips the first three; a hit in row 6 returns
            // 1 << 6, the Mod4 bit.
            auto find = [&](xcb_keysym_t sym) -> std::uint16_t {
                xcb_keycode_t code = keycode_locked(sym);
                for (int modifier = 3; code && modifier < 8; ++modifier)
                    for (int i = 0; i < per; ++i)
                        if (codes[modifier * per + i] == code) return std::uint16_t(1u << modifier);
                return 0;
            };
            if (auto mask = find(XK_Alt_L)) alt_mask_ = mask;
            if (auto mask = find(XK_Super_L)) super_mask_ = mask;
            if (auto mask = find(XK_Num_Lock)) num_lock_mask_ = mask;
            std::free(reply);
        }
    }

    // Column by column, as Xlib's keysym lookup does, so the plain key wins over a shifted one.
    xcb_keycode_t keycode_locked(xcb_keysym_t sym) const {
        // Without a mapping there is nothing to search, and the division below would be by zero.
        if (!per_keycode_) return 0;
        std::size_t codes = keysyms_.size() / per_keycode_;
        // The table is flat, one row per keycode. With 2 columns and a lowest keycode of 8, a
        // match at index 60 is row 30, column 0, so the keycode is 38.
        for (int column = 0; column < per_keycode_; ++column)
            for (std::size_t i = 0; i < codes; ++i)
                if (keysyms_[i * per_keycode_ + column] == sym) return xcb_keycode_t(min_keycode_ + i);
        return 0;
    }

    // Translates the service's modifier bits into X ones. Alt and Super depend on the loaded
    // mapping, so a mask computed before a mapping change may be stale after it.
    std::uint16_t mask_locked(std::uint32_t modifier_set) const {
        std::uint16_t mask = 0;
        if (modifier_set & modifiers::shift) mask |= XCB_MOD_MASK_SHIFT;
        if (modifier_set & modifiers::control) mask |= XCB_MOD_MASK_CONTROL;
        if (modifier_set & modifiers::alt) mask |= alt_mask_;
        if (modifier_set & modifiers::super) mask |= super_mask_;
        return mask;
    }

    // X compares a grab's modifiers exactly, so Control+K alone would not fire with Num Lock on.
    // Each shortcut is therefore grabbed four times: with Control as 0x04 and Num Lock as 0x10,
    // the masks are 0x04, 0x06, 0x14 and 0x16.
    std::array<std::uint16_t, 4> lock_variants_locked() const {
        return {0, lock_mask, num_lock_mask_, std::uint16_t(lock_mask | num_lock_mask_)};
    }

    // Takes all the lock variants or none.
    Result<void> grab_locked(const Grab& grab) {
        std::vector<std::uint16_t> taken;
        for (std::uint16_t locks : lock_variants_locked()) {
            std::uint16_t mask = grab.mask | locks;
            // The asynchronous modes keep keyboard and pointer events flowing while the grab is
            // active; a synchronous one would freeze them until released.
            auto cookie = xcb_grab_key_checked(connection_, 0, root_, mask, grab.keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC);
            // Waits for the server's verdict, so a refusal is known here and does not arrive later
            // as an event. The error is ours to free, hence its code is copied first.
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                int code = error->error_code;
                std::free(error);
                // Gives back the variants already granted, so that a refused shortcut does not
                // stay half grabbed. Ungrabbing is only queued, which is why the flush follows.
                for (std::uint16_t done : taken) xcb_ungrab_key(connection_, grab.keycode, root_, done);
                xcb_flush(connection_);
                if (code == XCB_ACCESS)
                    return fail("another program already holds " + describe(grab.shortcut) + " (X11 BadAccess)");
                return fail("the X server refused to grab " + describe(grab.shortcut) + " (X11 error " +
                            std::to_string(code) + ")");
            }
            taken.push_back(mask);
        }
        return {};
    }

    // After a keyboard mapping change the keycodes move: grab the same shortcuts again.
    void regrab_locked() {
        // The old grabs must go before the mapping is reloaded, because releasing them needs the
        // old keycodes, masks and Num Lock bit.
        for (const auto& grab : grabs_)
            for (std::uint16_t locks : lock_variants_locked())
                xcb_ungrab_key(connection_, grab.keycode, root_, grab.mask | locks);
        load_mapping_locked();
        std::vector<Grab> kept;
        for (auto grab : grabs_) {
            grab.keycode = keycode_locked(keysym_of(grab.shortcut.key));
            grab.mask = mask_locked(grab.shortcut.modifiers);
            // A shortcut whose key has gone, or whose new grab is refused, drops out of the list;
            // add then no longer counts it as registered.
            if (grab.keycode && grab_locked(grab)) kept.push_back(grab);
        }
        grabs_ = std::move(kept);
        xcb_flush(connection_);
    }

    // Finds the shortcut for a press. Lock bits are removed and only the low eight modifier bits
    // kept, since higher ones carry other state such as pointer buttons: 0x14, Control with Num
    // Lock, becomes 0x04 and equals the grab's mask.
    std::optional<Shortcut> match_locked(xcb_keycode_t keycode, std::uint16_t state) const {
        std::uint16_t mask = state & ~(lock_mask | num_lock_mask_) & 0xff;
        for (const auto& grab : grabs_)
            if (grab.keycode == keycode && grab.mask == mask) return grab.shortcut;
        return std::nullopt;
    }

    // Runs on the event thread without mutex_, so the handler can register another shortcut
    // without blocking on it. Once the app is gone, events are dropped.
    void deliver(const Shortcut& shortcut, ShortcutState state) {
        auto app = app_.lock();
        if (!app) return;
        App handle(app);
        handler_(handle, shortcut, state);
    }

    // Event loop of the detached thread; it ends when the connection fails.
    void watch() {
        xcb_generic_event_t* pending = nullptr;
        for (;;) {
            // An event read ahead while checking for auto-repeat is handled first, so it is
            // neither lost nor taken out of order.
            xcb_generic_event_t* event = pending ? pending : xcb_wait_for_event(connection_);
            pending = nullptr;
            if (!event) return;  // the connection broke
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing types.
            std::uint8_t type = event->response_type & ~0x80;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                // Press and release events share one layout in xcb, so this cast serves both.
                auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                if (type == XCB_KEY_RELEASE) {
                    // Auto-repeat sends a release and a press with the same time: the key is still held.
                    pending = xcb_poll_for_queued_event(connection_);
                    if (pending && (pending->response_type & ~0x80) == XCB_KEY_PRESS) {
                        auto* next = reinterpret_cast<xcb_key_press_event_t*>(pending);
                        // Same key and same time: both events are swallowed. The entry in held_
                        // stays, so a key held down gives one Pressed and, at the end, one
                        // Released.
                        if (next->detail == key->detail && next->time == key->time) {
                            std::free(pending);
                            pending = nullptr;
                            std::free(event);
                            continue;
                        }
                    }
                }
                std::optional<Shortcut> fired;
                {
                    // The lock covers only the matching and ends with this block, before deliver
                    // is called.
                    std::lock_guard lock(mutex_);
                    if (type == XCB_KEY_PRESS) {
                        fired = match_locked(key->detail, key->state);
                        if (fired) {
                            // Keeps at most one entry per keycode, even when the release of an
                            // earlier press was not seen.
                            std::erase_if(held_, [&](const Grab& held) { return held.keycode == key->detail; });
                            held_.push_back({*fired, key->detail, 0});
                        }
                    } else {
                        // The modifiers may be up already: a release belongs to the press of its key.
                        for (auto it = held_.begin(); it != held_.end(); ++it)
                            if (it->keycode == key->detail) {
                                // Copied before the erase, which invalidates the iterator.
                                fired = it->shortcut;
                                held_.erase(it);
                                break;
                            }
                    }
                }
                // Stays empty for a press that matches no grab and for a release whose press was
                // not recorded.
                if (fired) deliver(*fired, type == XCB_KEY_PRESS ? ShortcutState::Pressed : ShortcutState::Released);
            } else if (type == XCB_MAPPING_NOTIFY) {
                auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
                // A change of pointer buttons moves no keys; keyboard and modifier changes both
                // do.
                if (mapping->request != XCB_MAPPING_POINTER) {
                    std::lock_guard lock(mutex_);
                    regrab_locked();
                }
            }
            std::free(event);
        }
    }

    // Weak, so that the endless event thread does not keep the app alive.
    std::weak_ptr<AppState> app_;
    ShortcutHandler handler_;

    std::mutex mutex_;  // guards everything below; the handler runs outside it
    // Null until the first successful connect. It is set before the event thread starts and not
    // changed afterwards, so that thread can wait on it without the lock.
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::vector<Grab> grabs_;
    // Keys whose press was reported and whose release is still to come.
    std::vector<Grab> held_;
    // Keysyms row by row, per_keycode_ of them for each keycode from min_keycode_ up.
    std::vector<xcb_keysym_t> keysyms_;
    xcb_keycode_t min_keycode_ = 0;
    int per_keycode_ = 0;
    std::uint16_t alt_mask_ = 0;
    std::uint16_t super_mask_ = 0;
    std::uint16_t num_lock_mask_ = 0;
};

// A type of its own under which the app's managed state can be looked up. The Grabber sits behind
// a pointer because its mutex makes it immovable.
struct GlobalShortcuts {
    std::shared_ptr<Grabber> grabber;
};

}  // namespace

// Setup only creates the Grabber; no connection or thread exists until a shortcut is added.
Service global_shortcut_service(ShortcutHandler handler) {
    Service service;
    service.name = "global-shortcut";
    service.setup = [handler = std::move(handler)](App& app) {
        // make_shared is required here: connect_locked calls shared_from_this, which throws when
        // no shared_ptr owns the object.
        app.manage(GlobalShortcuts{std::make_shared<Grabber>(app.internal(), handler)});
    };
    return service;
}

// Passes the shortcut to the Grabber that setup stored; without that state it fails and touches
// nothing.
Result<void> register_shortcut(App& app, const Shortcut& shortcut) {
    auto* shortcuts = app.state<GlobalShortcuts>();
    if (!shortcuts) return fail("the global-shortcut service is not added");
    return shortcuts->grabber->add(shortcut);
}

}  // namespace platform
