/*
 * Builds tray icons and the menu and image values they are made of. TrayBuilder::build and
 * declared_tray both make a TrayImpl and pass it to show, which publishes a status item; build
 * does so at once, declared_tray from an idle callback. Clicks and menu choices come back through
 * handlers_of, which locks weak references to the tray and the application before calling the
 * stored handler. The application's mutex guards its table of trays and the counter for generated
 * ids.
 */
#include "platform/services/tray.h"

#include <set>

#include "platform/gtk/internal.h"
#include "platform/async/main_thread.h"
#include "platform/services/status_item.h"

namespace platform {

// --- trays -------------------------------------------------------------------------------------

struct TrayImpl {
    std::string id;
    // Weak because the application's table owns the tray; a strong pointer back would keep both
    // alive for good.
    std::weak_ptr<AppState> app;
    Menu menu;
    MenuEventHandler on_menu;
    TrayIconEventHandler on_icon;
    std::optional<Image> icon;
    StatusItemHandle item;  // while shown
};

namespace {

std::shared_ptr<TrayImpl> make_tray(const std::shared_ptr<AppState>& app, std::string id, Menu menu) {
    auto tray = std::make_shared<TrayImpl>();
    tray->id = std::move(id);
    tray->app = app;
    tray->menu = std::move(menu);
    return tray;
}

StatusItemHandlers handlers_of(const std::weak_ptr<TrayImpl>& weak) {
    // The handlers reach the tray and the application only while both are alive.
    auto with_tray = [weak](auto act) {
        // The tray comes first, since the application is reached through it. Both locals hold
        // their references until act returns, so a handler that removes its own tray still runs on
        // a live object.
        auto tray = weak.lock();
        auto app = tray ? tray->app.lock() : nullptr;
        if (!app) return;
        App handle(app);
        act(handle, *tray);
    };
    return {
        [with_tray](MouseButton button, int x, int y) {
            with_tray([&](App& app, TrayImpl& tray) {
                // Calling an empty std::function throws, so a tray without a handler drops the
                // click here.
                if (!tray.on_icon) return;
                TrayIconEvent event;
                event.kind = TrayIconEventKind::Click;
                event.id = tray.id;
                event.x = x;
                event.y = y;
                event.button = button;
                tray.on_icon(app, event);
            });
        },
        [with_tray](const std::string& item_id) {
            with_tray([&](App& app, TrayImpl& tray) {
                if (tray.on_menu) tray.on_menu(app, item_id);
            });
        },
    };
}

// Puts the tray on the desktop; without a session bus it stays a tray that shows nothing.
void show(AppState& app, const std::shared_ptr<TrayImpl>& tray) {
    if (tray->item) return;
    // Menu and icon are copied, so the tray keeps its own. Identifier "demo" and tray "tray-1"
    // give the item id "demo-tray-1".
    StatusItemContent content{app.context.config.identifier + "-" + tray->id, app.context.config.product_name,
                              tray->menu.items, tray->icon};
    // The handlers get a weak pointer: the tray owns the item and the item owns the handlers, so a
    // strong one would close a cycle. On failure item stays null.
    if (auto item = publish_status_item(std::move(content), handlers_of(tray))) tray->item = std::move(*item);
}

gboolean show_declared(gpointer data) {
    auto* tray = static_cast<std::weak_ptr<TrayImpl>*>(data);
    if (auto impl = tray->lock())
        if (auto app = impl->app.lock()) show(*app, impl);
    return G_SOURCE_REMOVE;
}

// GLib calls this when the idle source goes away, so the heap-allocated weak pointer is freed even
// if show_declared found no tray.
void free_declared(gpointer data) { delete static_cast<std::weak_ptr<TrayImpl>*>(data); }

}  // namespace

std::shared_ptr<TrayImpl> declared_tray(const std::shared_ptr<AppState>& app, const TrayConfig& config,
                                        std::optional<RawImage> icon) {
    auto tray = make_tray(app, config.id, Menu{});
    if (icon) tray->icon = image_of(*icon);
    // Shown once the loop idles, after the setup hook: a tray it removes never appears.
    g_idle_add_full(G_PRIORITY_LOW, show_declared, new std::weak_ptr<TrayImpl>(tray), free_declared);
    return tray;
}

// On the main thread the parameter simply drops its reference on return. Elsewhere the reference
// moves into a posted task, so that a last one ends the status item on the main thread.
void release_tray(std::shared_ptr<TrayImpl> tray) {
    if (!tray || is_main_thread()) return;
    post_to_main([tray = std::move(tray)]() mutable { tray.reset(); });
}

// --- records -----------------------------------------------------------------------------------

Result<MenuItem> menu_item(std::string id, std::string text, bool enabled) {
    if (id.empty()) return fail("a menu item needs an id");
    return MenuItem{std::move(id), std::move(text), enabled};
}

// A menu event carries nothing but the item's id, so two equal ids could not be told apart:
// "open", "quit", "open" fails at the third.
Result<Menu> menu(std::vector<MenuItem> items) {
    std::set<std::string> ids;
    for (const auto& item : items)
        if (!ids.insert(item.id).second) return fail("two menu items with the id " + item.id);
    return Menu{std::move(items)};
}

Image image_of(const RawImage& raw) {
    Image image{raw.width, raw.height, {}};
    // Null pixels leave rgba empty while width and height stay set. Widening before multiplying
    // matters: 30000 * 30000 * 4 is 3,600,000,000, more than an int holds.
    if (raw.rgba) image.rgba.assign(raw.rgba, raw.rgba + std::size_t(raw.width) * raw.height * 4);
    return image;
}

Result<Image> load_image(const std::string& path) {
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (!loaded) {
        // The message is copied before g_clear_error frees it.
        std::string text = error ? error->message : "cannot read " + path;
        g_clear_error(&error);
        return fail(text);
    }
    // Returns a new four-channel pixbuf, so loaded can be released whatever the outcome; FALSE
    // means no colour is turned transparent.
    GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    if (!pixbuf) return fail("cannot convert " + path + " to RGBA");
    Image image{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    image.rgba.reserve(std::size_t(image.width) * image.height * 4);
    // Rows start stride bytes apart, which may exceed width * 4, while Image holds them without
    // gaps. At width 3, row 2 starts at 2 * stride and gives 12 bytes.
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

Result<std::string> TrayBuilder::build(App& app) {
    return run_on_main([&]() -> Result<std::string> {
        const auto& state = app.internal();
        std::string id;
        {
            // Held only while the id is chosen; show runs without the lock.
            std::lock_guard lock(state->mutex);
            if (id_) {
                id = *id_;
                if (state->trays.count(id)) return fail("a tray with the id " + id + " already exists");
            } else {
                // Steps past ids that callers chose themselves: with the counter at 0 and "tray-1"
                // taken, the result is "tray-2".
                do id = "tray-" + std::to_string(++state->tray_counter);
                while (state->trays.count(id));
            }
        }
        auto tray = make_tray(state, id, menu_);
        tray->on_menu = on_menu_;
        tray->on_icon = on_icon_;
        tray->icon = icon_;
        show(*state, tray);
        std::lock_guard lock(state->mutex);
        state->trays.emplace(id, std::move(tray));
        return id;
    });
}

}  // namespace platform
