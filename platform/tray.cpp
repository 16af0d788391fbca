/*
 * Puts tray icons with popup menus on the desktop through an indicator library looked up at run
 * time, so the program also works without it. A tray is a shared TrayImpl that owns a GTK menu
 * and, once shown, an indicator; menu signals and the idle callback refer to it weakly, so they
 * never prolong its life. Configured trays are shown later from an idle callback, while built ones
 * are shown at once and entered in the app's tray table. Widgets belong to the main thread, which
 * is why build runs there and release_tray hands references over to it.
 */
#include "platform/tray.h"

#include <dlfcn.h>
#include <glib/gstdio.h>

#include <set>

#include "platform/internal.h"
#include "platform/main_thread.h"

namespace platform {

// --- the indicator library, loaded on first use ------------------------------------------------

namespace {

// These stand in for the library's own enum values, because its header is not included.
constexpr int category_application_status = 0;
constexpr int status_passive = 0;
constexpr int status_active = 1;

// A table returned by load_indicator_library has every pointer set, so callers test only whether
// there is a table at all.
struct IndicatorLibrary {
    GObject* (*create)(const char* id, const char* icon_name, int category);
    void (*set_status)(GObject* indicator, int status);
    void (*set_menu)(GObject* indicator, GtkMenu* menu);
    void (*set_icon_full)(GObject* indicator, const char* icon_name, const char* description);
    void (*set_icon_theme_path)(GObject* indicator, const char* path);
};

std::optional<IndicatorLibrary> load_indicator_library() {
    for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
        // RTLD_NOW makes a library with unresolved symbols fail here, where the next name can
        // still be tried, and not at a later call.
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) continue;
        IndicatorLibrary lib{
            reinterpret_cast<decltype(lib.create)>(dlsym(handle, "app_indicator_new")),
            reinterpret_cast<decltype(lib.set_status)>(dlsym(handle, "app_indicator_set_status")),
            reinterpret_cast<decltype(lib.set_menu)>(dlsym(handle, "app_indicator_set_menu")),
            reinterpret_cast<decltype(lib.set_icon_full)>(dlsym(handle, "app_indicator_set_icon_full")),
            reinterpret_cast<decltype(lib.set_icon_theme_path)>(dlsym(handle, "app_indicator_set_icon_theme_path")),
        };
        // On success the handle stays open on purpose: the pointers lead into the library, and
        // closing it would leave them dangling.
        if (lib.create && lib.set_status && lib.set_menu && lib.set_icon_full && lib.set_icon_theme_path) return lib;
        dlclose(handle);
    }
    return std::nullopt;
}

// Null means no usable library. A failed search is remembered as well, so it is not repeated for
// each tray.
const IndicatorLibrary* indicator_library() {
    static const std::optional<IndicatorLibrary> library = load_indicator_library();  // loaded once, never changed
    return library ? &*library : nullptr;
}

// The caller owns the result. The pixels must be tightly packed RGBA, so a 32-pixel row takes 128
// bytes. g_bytes_new copies them, so the pixbuf may outlive the image.
GdkPixbuf* pixbuf_of(const Image& image) {
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

// Indicators take icons by name from a theme directory: the image goes to a file in the runtime
// directory, named after its pixels so that hosts caching by name never show a stale one.
Result<std::pair<std::string, std::string>> write_icon(const std::string& identifier, const Image& image) {
    std::string dir = std::string(g_get_user_runtime_dir()) + "/" + identifier + "/tray";
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return fail("cannot create " + dir);
    // The digest covers only the pixel bytes, so the size goes into the name too: a 16x64 and a
    // 32x32 image can hold the same 4096 bytes.
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, image.rgba.data(), image.rgba.size());
    std::string name = "tray-icon-" + std::to_string(image.width) + "x" + std::to_string(image.height) + "-" +
                       std::string(digest).substr(0, 16);
    g_free(digest);
    std::string path = dir + "/" + name + ".png";
    // An equal name means an equal picture, so an existing file is used as it is.
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return std::pair{dir, name};
    GdkPixbuf* pixbuf = pixbuf_of(image);
    // Writing under another name and renaming keeps a half-written PNG from ever standing at the
    // path that the existence test accepts.
    std::string temporary = path + ".tmp";
    GError* error = nullptr;
    bool saved = gdk_pixbuf_save(pixbuf, temporary.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        return fail("cannot write the tray icon " + temporary + ": " + text);
    }
    if (g_rename(temporary.c_str(), path.c_str()) != 0) return fail("cannot replace " + path);
    // The name goes back without ".png", as icon lookup by name expects.
    return std::pair{dir, name};
}

}  // namespace

// --- trays -------------------------------------------------------------------------------------

struct TrayImpl {
    std::string id;
    // Weak, because the app state keeps trays in its own table and a strong pointer back would
    // form a cycle.
    std::weak_ptr<AppState> app;
    GtkWidget* menu = nullptr;  // owned (sunk reference)
    // Null until show succeeds; afterwards it holds a reference that the destructor releases.
    GObject* indicator = nullptr;
    MenuEventHandler on_menu;
    TrayIconEventHandler on_icon;
    std::optional<Image> icon;

    // Must run on the main thread, since it calls GTK. An indicator exists only if the library was
    // loaded, so the table needs no null test. The indicator is made passive first, which hides it
    // even if something else still holds a reference.
    ~TrayImpl() {
        if (indicator) {
            indicator_library()->set_status(indicator, status_passive);
            g_object_unref(indicator);
        }
        if (menu) {
            gtk_widget_destroy(menu);
            g_object_unref(menu);
        }
    }
};

namespace {

// One per menu item, owned by its signal connection. The tray owns the menu, which owns the items,
// so a strong tray pointer here would keep the tray alive forever.
struct MenuItemSignal {
    std::weak_ptr<AppState> app;
    std::weak_ptr<TrayImpl> tray;
    std::string id;
};

// The two locked pointers keep app and tray alive until the handler returns, even if the handler
// removes this very tray.
void on_item_activate(GtkMenuItem*, gpointer data) {
    auto* signal = static_cast<MenuItemSignal*>(data);
    auto app = signal->app.lock();
    auto tray = signal->tray.lock();
    if (!app || !tray || !tray->on_menu) return;
    App handle(app);
    tray->on_menu(handle, signal->id);
}

// GLib calls this when the connection ends, which includes the destruction of the menu item.
void free_item_signal(gpointer data, GClosure*) { delete static_cast<MenuItemSignal*>(data); }

// Builds the menu only; the caller fills in handlers and icon afterwards. That is early enough,
// because on_item_activate reads on_menu at the time of the click.
std::shared_ptr<TrayImpl> make_tray(const std::shared_ptr<AppState>& app, std::string id, const Menu& items) {
    auto tray = std::make_shared<TrayImpl>();
    tray->id = std::move(id);
    tray->app = app;
    tray->menu = gtk_menu_new();
    // A new widget has a floating reference; sinking it makes the tray the owner, matched by the
    // unref in the destructor.
    g_object_ref_sink(tray->menu);
    for (const auto& item : items.items) {
        GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(widget, item.enabled);
        g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate),
                              new MenuItemSignal{app, tray, item.id}, free_item_signal, GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), widget);
    }
    // Menu items start hidden, so without this the menu would open empty.
    gtk_widget_show_all(tray->menu);
    return tray;
}

// Puts the tray on the desktop; without the indicator library it stays a tray that shows nothing.
void show(AppState& app, TrayImpl& tray) {
    const IndicatorLibrary* lib = indicator_library();
    // A second call for a tray already shown does nothing.
    if (!lib || tray.indicator) return;
    std::optional<std::pair<std::string, std::string>> icon;
    if (tray.icon) {
        // A failed icon write does not stop the tray: it is created with an empty icon name.
        if (auto written = write_icon(app.context.config.identifier, *tray.icon)) icon = *written;
    }
    std::string indicator_id = app.context.config.identifier + "-" + tray.id;
    tray.indicator = lib->create(indicator_id.c_str(), icon ? icon->second.c_str() : "", category_application_status);
    if (!tray.indicator) return;
    if (icon) {
        lib->set_icon_theme_path(tray.indicator, icon->first.c_str());
        lib->set_icon_full(tray.indicator, icon->second.c_str(), app.context.config.product_name.c_str());
    }
    // Activation comes last, so that icon and menu are in place when the tray appears.
    lib->set_menu(tray.indicator, GTK_MENU(tray.menu));
    lib->set_status(tray.indicator, status_active);
}

// If the tray or the app has gone by now, nothing is shown. Returning G_SOURCE_REMOVE makes this
// run once, after which GLib calls free_declared.
gboolean show_declared(gpointer data) {
    auto* tray = static_cast<std::weak_ptr<TrayImpl>*>(data);
    if (auto impl = tray->lock())
        if (auto app = impl->app.lock()) show(*app, *impl);
    return G_SOURCE_REMOVE;
}

void free_declared(gpointer data) { delete static_cast<std::weak_ptr<TrayImpl>*>(data); }

}  // namespace

// The caller must keep the returned pointer: the idle callback holds only a weak one, so a dropped
// tray is never shown.
std::shared_ptr<TrayImpl> declared_tray(const std::shared_ptr<AppState>& app, const TrayConfig& config,
                                        std::optional<RawImage> icon) {
    auto tray = make_tray(app, config.id, Menu{});
    if (icon) tray->icon = image_of(*icon);
    // Shown once the loop idles, after the setup hook: a tray it removes never appears.
    g_idle_add_full(G_PRIORITY_LOW, show_declared, new std::weak_ptr<TrayImpl>(tray), free_declared);
    return tray;
}

// On the main thread, returning is enough, as the parameter's reference is dropped there. From
// another thread the reference moves into a posted task, so that ~TrayImpl does not call GTK from
// the wrong thread.
void release_tray(std::shared_ptr<TrayImpl> tray) {
    if (!tray || is_main_thread()) return;
    post_to_main([tray = std::move(tray)]() mutable { tray.reset(); });
}

// --- records -----------------------------------------------------------------------------------

Result<MenuItem> menu_item(std::string id, std::string text, bool enabled) {
    if (id.empty()) return fail("a menu item needs an id");
    return MenuItem{std::move(id), std::move(text), enabled};
}

// Ids must be unique because the menu handler receives nothing else to tell items apart.
Result<Menu> menu(std::vector<MenuItem> items) {
    std::set<std::string> ids;
    for (const auto& item : items)
        if (!ids.insert(item.id).second) return fail("two menu items with the id " + item.id);
    return Menu{std::move(items)};
}

// Null pixels give an image with its size kept but an empty buffer. The cast comes first so that
// the product is computed in size_t, not int.
Image image_of(const RawImage& raw) {
    Image image{raw.width, raw.height, {}};
    if (raw.rgba) image.rgba.assign(raw.rgba, raw.rgba + std::size_t(raw.width) * raw.height * 4);
    return image;
}

Result<Image> load_image(const std::string& path) {
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (!loaded) {
        std::string text = error ? error->message : "cannot read " + path;
        g_clear_error(&error);
        return fail(text);
    }
    // This gives four bytes per pixel whatever the file held; FALSE means no colour is turned
    // transparent.
    GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    if (!pixbuf) return fail("cannot convert " + path + " to RGBA");
    Image image{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // Rows may end in padding, so they are copied one by one: at width 3, 12 bytes are taken from
    // each row and the rest of the stride is skipped.
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    image.rgba.reserve(std::size_t(image.width) * image.height * 4);
    for (int row = 0; row < image.height; ++row)
        image.rgba.insert(image.rgba.end(), pixels + std::size_t(row) * stride,
                          pixels + std::size_t(row) * stride + std::size_t(image.width) * 4);
    g_object_unref(pixbuf);
    return image;
}

// --- builder -----------------------------------------------------------------------------------

TrayBuilder& TrayBuilder::id(std::string id) {
    id_ = std::move(id);
    return *this;
}

TrayBuilder& TrayBuilder::menu(Menu menu) {
    menu_ = std::move(menu);
    return *this;
}

TrayBuilder& TrayBuilder::on_menu_event(MenuEventHandler handler) {
    on_menu_ = std::move(handler);
    return *this;
}

TrayBuilder& TrayBuilder::on_tray_icon_event(TrayIconEventHandler handler) {
    on_icon_ = std::move(handler);
    return *this;
}

TrayBuilder& TrayBuilder::icon(Image image) {
    icon_ = std::move(image);
    return *this;
}

// The mutex is held while the id is chosen and again for the insertion, but not while widgets are
// made. Menu, handlers and icon are copied, so the builder keeps its settings.
Result<std::string> TrayBuilder::build(App& app) {
    return run_on_main([&]() -> Result<std::string> {
        const auto& state = app.internal();
        std::string id;
        {
            std::lock_guard lock(state->mutex);
            if (id_) {
                id = *id_;
                if (state->trays.count(id)) return fail("a tray with the id " + id + " already exists");
            } else {
                // Generated ids step over taken ones: with the counter at 0 and "tray-1" in use,
                // the result is "tray-2".
                do id = "tray-" + std::to_string(++state->tray_counter);
                while (state->trays.count(id));
            }
        }
        auto tray = make_tray(state, id, menu_);
        tray->on_menu = on_menu_;
        tray->on_icon = on_icon_;
        tray->icon = icon_;
        show(*state, *tray);
        std::lock_guard lock(state->mutex);
        state->trays.emplace(id, std::move(tray));
        return id;
    });
}

}  // namespace platform
