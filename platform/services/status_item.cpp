/*
 * Shows a tray icon with a menu through the StatusNotifierItem and dbusmenu interfaces of the
 * session bus. publish_status_item opens a connection for the item alone, serves an icon object
 * and a menu object on it, and then waits for a watcher, with which on_watcher registers the item.
 * From then on the host leads: it reads properties and the menu layout from the StatusItem and
 * reports clicks, which are answered first and then passed to the handlers. The object callbacks
 * hold a plain pointer to the StatusItem, so its destructor must withdraw them before the memory
 * goes.
 */
#include "platform/services/status_item.h"

#include <gio/gio.h>

#include <string_view>

#include "platform/gtk/icon_sizes.h"

namespace platform {

namespace {

// Registration sends only the connection's bus name, so hosts look for the item at this fixed
// path.
constexpr const char* item_path = "/StatusNotifierItem";
// Hosts learn this path from the item's Menu property, so the two must agree.
constexpr const char* menu_path = "/MenuBar";
// Serves both as the bus name to watch and as the interface of the registration call.
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr guint32 menu_revision = 1;  // the menu never changes once shown
// Hosts draw tray icons from 16 pixels (panels) up to 256 (overviews); each picks the size it needs.
constexpr int tray_icon_sizes[] = {256, 128, 64, 48, 32, 24, 22, 16};

// GDBus checks calls against this description before on_item_call sees them, so unlisted methods
// and wrong argument types never get there. A new method needs an entry here as well as a branch
// in the handler.
constexpr const char* item_xml = R"xml(<node><interface name="org.kde.StatusNotifierItem">
<property name="Category" type="s" access="read"/>
<property name="Id" type="s" access="read"/>
<property name="Title" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="WindowId" type="i" access="read"/>
<property name="IconName" type="s" access="read"/>
<property name="IconPixmap" type="a(iiay)" access="read"/>
<property name="OverlayIconName" type="s" access="read"/>
<property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
<property name="AttentionIconName" type="s" access="read"/>
<property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
<property name="AttentionMovieName" type="s" access="read"/>
<property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
<property name="ItemIsMenu" type="b" access="read"/>
<property name="Menu" type="o" access="read"/>
<method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
<signal name="NewTitle"/><signal name="NewIcon"/><signal name="NewAttentionIcon"/><signal name="NewOverlayIcon"/>
<signal name="NewToolTip"/><signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface></node>)xml";

// Every method listed here has a branch in on_menu_call; one added without a branch would leave
// its caller waiting for a reply.
constexpr const char* menu_xml = R"xml(<node><interface name="com.canonical.dbusmenu">
<property name="Version" type="u" access="read"/>
<property name="TextDirection" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="IconThemePath" type="as" access="read"/>
<method name="GetLayout"><arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
<arg name="propertyNames" type="as" direction="in"/><arg name="revision" type="u" direction="out"/>
<arg name="layout" type="(ia{sv}av)" direction="out"/></method>
<method name="GetGroupProperties"><arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
<arg name="properties" type="a(ia{sv})" direction="out"/></method>
<method name="GetProperty"><arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
<arg name="value" type="v" direction="out"/></method>
<method name="Event"><arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
<arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/></method>
<method name="EventGroup"><arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/></method>
<method name="AboutToShow"><arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/></method>
<method name="AboutToShowGroup"><arg name="ids" type="ai" direction="in"/><arg name="updatesNeeded" type="ai" direction="out"/>
<arg name="idErrors" type="ai" direction="out"/></method>
<signal name="ItemsPropertiesUpdated"><arg name="updatedProps" type="a(ia{sv})"/><arg name="removedProps" type="a(ias)"/></signal>
<signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
<signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
</interface></node>)xml";

// The image must hold width * height * 4 bytes, four per pixel with no padding between rows. The
// bytes are copied and the pixbuf keeps its own reference to the copy, so the image need not
// outlive it. The caller owns the result.
GdkPixbuf* pixbuf_of(const Image& image) {
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

// Hosts take pixmaps as 32-bit ARGB in network byte order: the bytes alpha, red, green, blue.
GVariant* argb_pixmap(GdkPixbuf* pixbuf) {
    // The pixbuf must have an alpha channel, as four bytes are read for each pixel.
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<guchar> argb;
    argb.reserve(std::size_t(width) * height * 4);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            // Rows may be padded, so each is found by the stride and not by the width. With a
            // stride of 96, the pixel at row 2, column 3 starts at byte 2 * 96 + 3 * 4 = 204.
            const guchar* rgba = pixels + std::size_t(row) * stride + std::size_t(column) * 4;
            argb.insert(argb.end(), {rgba[3], rgba[0], rgba[1], rgba[2]});
        }
    return g_variant_new("(ii@ay)", width, height,
                         g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
}

// Builds the icon in all tray sizes once, for every later read of IconPixmap. Without an icon, or
// with one of zero width or height, the array is empty but still valid.
GVariant* pixmaps_of(const std::optional<Image>& icon) {
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    if (icon && icon->width > 0 && icon->height > 0) {
        GdkPixbuf* source = pixbuf_of(*icon);
        for (GdkPixbuf* sized : icon_sizes(source, tray_icon_sizes)) {
            g_variant_builder_add_value(&pixmaps, argb_pixmap(sized));
            // Each scaled pixbuf comes with a reference of its own, which is given up once its
            // pixels have been copied.
            g_object_unref(sized);
        }
        g_object_unref(source);
    }
    // Sinking the floating reference makes the array the item's own; otherwise the first property
    // reply would consume it.
    return g_variant_ref_sink(g_variant_builder_end(&pixmaps));
}

// dbusmenu labels mark a mnemonic with "_"; a plain underscore is written twice.
std::string menu_label(const std::string& text) {
    // For example, "save_as" becomes "save__as", which the host shows with a single underscore.
    std::string out;
    for (char c : text) {
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

}  // namespace

// All that one published icon owns. The registered objects carry its address, so it must stay
// where it was allocated until they are unregistered.
struct StatusItem {
    StatusItemContent content;
    StatusItemHandlers handlers;
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* item_node = nullptr;
    GDBusNodeInfo* menu_node = nullptr;
    GVariant* pixmaps = nullptr;
    guint item_object = 0;
    guint menu_object = 0;
    guint watcher = 0;

    // Also runs on an item that was only partly set up, so each step first checks that its
    // resource exists. The watch ends first so that no new registration starts, and the objects go
    // while their connection is still there.
    ~StatusItem() {
        if (watcher) g_bus_unwatch_name(watcher);
        if (item_object) g_dbus_connection_unregister_object(bus, item_object);
        if (menu_object) g_dbus_connection_unregister_object(bus, menu_object);
        if (bus) {
            // Closing drops the connection's name, which is how the watcher learns the item is gone.
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        if (item_node) g_dbus_node_info_unref(item_node);
        if (menu_node) g_dbus_node_info_unref(menu_node);
        if (pixmaps) g_variant_unref(pixmaps);
    }
};

// Defined where StatusItem is complete, so that the delete runs its destructor.
void StatusItemRelease::operator()(StatusItem* item) const { delete item; }

namespace {

// The reply goes out before the handler runs, so that a handler ending the program still answers the host.
void answer(StatusItem& item, GDBusMethodInvocation* invocation, GVariant* value) {
    // A null value sends an empty reply, for methods without results. The flush then waits until
    // the reply has been written out, since returning the value only queues it.
    g_dbus_method_invocation_return_value(invocation, value);
    g_dbus_connection_flush_sync(item.bus, nullptr, nullptr);
}

// --- the item ----------------------------------------------------------------------------------

void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                  GDBusMethodInvocation* invocation, gpointer data) {
    // Turns the host's three click methods into mouse buttons for on_click. Calls arrive in the
    // main context that was the thread's default when the item was published, so that context has
    // to be running.
    auto& item = *static_cast<StatusItem*>(data);
    std::string_view name = method;
    std::optional<MouseButton> button;
    if (name == "Activate") button = MouseButton::Left;
    else if (name == "SecondaryActivate") button = MouseButton::Middle;
    else if (name == "ContextMenu") button = MouseButton::Right;
    if (!button) {  // Scroll
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    gint32 x = 0, y = 0;
    g_variant_get(params, "(ii)", &x, &y);
    auto on_click = item.handlers.on_click;  // a copy: the handler may drop the item
    answer(item, invocation, nullptr);
    // From here only local copies are used, as the handler may already have destroyed the item.
    if (on_click) on_click(*button, x, y);
}

// Answers the host's property reads; GDBus takes over the value that is returned.
GVariant* item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                        gpointer data) {
    const auto& item = *static_cast<StatusItem*>(data);
    std::string_view name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(item.content.id.c_str());
    if (name == "Title") return g_variant_new_string(item.content.title.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    // The stored array is not floating, so the reply gets a reference of its own and the item
    // keeps its copy for the next read.
    if (name == "IconPixmap") return g_variant_ref(item.pixmaps);
    // A null builder stands for an empty array, which still has the type the host expects.
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return g_variant_new("a(iiay)", nullptr);
    if (name == "ToolTip") return g_variant_new("(sa(iiay)ss)", "", nullptr, "", "");
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);  // a left click activates; the menu has its own
    if (name == "Menu") return g_variant_new_object_path(menu_path);
    return g_variant_new_string("");  // the icon names: the item shows pixmaps only
}

// --- the menu: id 0 is the root, item i of the menu has the id i + 1 ----------------------------

bool known(const StatusItem& item, gint32 id) { return id >= 0 && std::size_t(id) <= item.content.menu.size(); }

// Null both for the root and for ids outside the menu. With three items, id 1 gives menu[0], id 3
// gives menu[2], and 0, 4 and -1 give null; known tells the root from the rest.
const MenuItem* entry(const StatusItem& item, gint32 id) {
    return id >= 1 && known(item, id) ? &item.content.menu[std::size_t(id) - 1] : nullptr;
}

// The properties of one menu node, only those named (all when none are).
GVariant* node_properties(const StatusItem& item, gint32 id, const std::vector<std::string>& names) {
    auto wanted = [&](std::string_view key) {
        if (names.empty()) return true;
        for (const auto& name : names)
            if (name == key) return true;
        return false;
    };
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // The value arrives floating: the builder takes it over when the property is wanted, and
    // otherwise it has to be sunk and released or it would leak.
    auto add = [&](const char* key, GVariant* value) {
        if (wanted(key)) g_variant_builder_add(&properties, "{sv}", key, value);
        else g_variant_unref(g_variant_ref_sink(value));
    };
    // Callers pass only ids that known accepts, so an id without an entry is the root.
    if (const MenuItem* menu_item = entry(item, id)) {
        add("label", g_variant_new_string(menu_label(menu_item->text).c_str()));
        add("enabled", g_variant_new_boolean(menu_item->enabled));
        add("visible", g_variant_new_boolean(TRUE));
    } else {
        add("children-display", g_variant_new_string("submenu"));
    }
    return g_variant_builder_end(&properties);
}

// Builds a node with its children, as a floating value. The menu is one level deep, so depth
// matters only at the root: 0 gives the root alone, while 1 gives the items too, and so does -1,
// which asks for all levels.
GVariant* layout(const StatusItem& item, gint32 id, gint32 depth, const std::vector<std::string>& names) {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0 && depth != 0)
        for (std::size_t i = 0; i < item.content.menu.size(); ++i)
            g_variant_builder_add(&children, "v", layout(item, gint32(i + 1), depth - 1, names));
    // The properties are a finished value and the children an open builder, which is closed and
    // emptied here.
    return g_variant_new("(i@a{sv}av)", id, node_properties(item, id, names), &children);
}

// Copies the texts, so that callers may release the array straight away.
std::vector<std::string> strings_of(GVariant* array) {
    std::vector<std::string> out;
    GVariantIter iter;
    const gchar* text = nullptr;
    g_variant_iter_init(&iter, array);
    while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
    return out;
}

std::vector<gint32> ids_of(GVariant* array) {
    gsize count = 0;
    // The pointer leads into the array's own memory, hence the copy. For an empty array it is null
    // with a count of 0, which gives an empty vector.
    const auto* ids = static_cast<const gint32*>(g_variant_get_fixed_array(array, &count, sizeof(gint32)));
    return std::vector<gint32>(ids, ids + count);
}

// The result is floating and is taken over by the reply built around it; an empty list gives an
// empty array.
GVariant* int_array(const std::vector<gint32>& values) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, values.data(), values.size(), sizeof(gint32));
}

// Settles the invocation, so callers must return right after it.
void unknown_id(GDBusMethodInvocation* invocation, gint32 id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item %d", id);
}

// The item ids whose "clicked" events choose a menu item; other events, and disabled items, do nothing.
std::vector<std::string> chosen(const StatusItem& item, GVariant* events) {
    std::vector<std::string> out;
    GVariantIter iter;
    gint32 id = 0;
    const gchar* event = nullptr;
    g_variant_iter_init(&iter, events);
    // The null arguments skip the event's data and timestamp. The event name is only borrowed from
    // the array, while the item ids are copied out so that they outlast it.
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, nullptr, nullptr)) {
        const MenuItem* menu_item = entry(item, id);
        // A click on the root or on an unknown id has no entry and is passed over. Two clicks on
        // one item in a group give its id twice, in the order sent.
        if (menu_item && menu_item->enabled && std::string_view(event) == "clicked") out.push_back(menu_item->id);
    }
    return out;
}

// An unknown id is listed once for each event that names it, so the length can be compared with
// the number of events. The root counts as known.
std::vector<gint32> unknown_ids(const StatusItem& item, GVariant* events) {
    std::vector<gint32> out;
    for (gsize i = 0; i < g_variant_n_children(events); ++i) {
        gint32 id = 0;
        g_variant_get_child(events, i, "(i&svu)", &id, nullptr, nullptr, nullptr);
        if (!known(item, id)) out.push_back(id);
    }
    return out;
}

// Serves the menu from the item's content; each branch settles the invocation exactly once, with a
// value or an error. Only Event and EventGroup go on to run a handler.
void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                  GDBusMethodInvocation* invocation, gpointer data) {
    auto& item = *static_cast<StatusItem*>(data);
    std::string_view name = method;
    if (name == "GetLayout") {
        gint32 parent = 0, depth = 0;
        GVariant* names = nullptr;
        g_variant_get(params, "(ii@as)", &parent, &depth, &names);
        auto wanted = strings_of(names);
        g_variant_unref(names);
        // Checked before layout runs, as that would describe an unknown id as if it were the root.
        if (!known(item, parent)) return unknown_id(invocation, parent);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", menu_revision,
                                                                        layout(item, parent, depth, wanted)));
    } else if (name == "GetGroupProperties") {
        GVariant* id_array = nullptr;
        GVariant* names = nullptr;
        g_variant_get(params, "(@ai@as)", &id_array, &names);
        auto ids = ids_of(id_array);
        auto wanted = strings_of(names);
        g_variant_unref(id_array);
        g_variant_unref(names);
        if (ids.empty())  // none named: all of them
            for (gint32 id = 0; known(item, id); ++id) ids.push_back(id);
        GVariantBuilder out;
        g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
        // Unknown ids are left out of the answer instead of failing the whole group.
        for (gint32 id : ids)
            if (known(item, id)) g_variant_builder_add(&out, "(i@a{sv})", id, node_properties(item, id, wanted));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    } else if (name == "GetProperty") {
        gint32 id = 0;
        const gchar* property = nullptr;
        g_variant_get(params, "(i&s)", &id, &property);
        if (!known(item, id)) return unknown_id(invocation, id);
        // Building just the one property lets the lookup tell whether this node has it: a label
        // asked of the root finds nothing and gives the error below.
        GVariant* properties = g_variant_ref_sink(node_properties(item, id, {property}));
        // The lookup gives a reference of its own, so the dictionary can be released before the
        // value is used.
        GVariant* value = g_variant_lookup_value(properties, property, nullptr);
        g_variant_unref(properties);
        if (!value)
            return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                         "menu item %d has no property %s", id, property);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        g_variant_unref(value);
    } else if (name == "Event" || name == "EventGroup") {
        // A single event is wrapped in an array of one, so both methods share the code below.
        // Either way events is an owned reference.
        GVariant* events = name == "Event" ? g_variant_ref_sink(g_variant_new_array(nullptr, &params, 1))
                                           : g_variant_get_child_value(params, 0);
        auto unknown = unknown_ids(item, events);
        // Everything needed from the item is gathered before the reply, because a handler may
        // destroy it.
        auto items = chosen(item, events);
        gsize count = g_variant_n_children(events);
        g_variant_unref(events);
        // Fails only when no event had a known id. With three menu items, a group for ids 1 and 9
        // is answered with the list [9] and still handles 1, while a group for 8 and 9 fails,
        // naming 8. An empty group succeeds.
        if (!unknown.empty() && unknown.size() == count) return unknown_id(invocation, unknown.front());
        auto on_menu = item.handlers.on_menu;  // a copy: the handler may drop the item
        answer(item, invocation, name == "Event" ? nullptr : g_variant_new("(@ai)", int_array(unknown)));
        // If the first of several clicks destroys the item, the rest still reach the copied
        // handler.
        for (const auto& id : items)
            if (on_menu) on_menu(id);
    } else if (name == "AboutToShow") {
        gint32 id = 0;
        g_variant_get(params, "(i)", &id);
        if (!known(item, id)) return unknown_id(invocation, id);
        // The menu does not change once shown, so the host need not fetch the layout again.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (name == "AboutToShowGroup") {
        GVariant* id_array = nullptr;
        g_variant_get(params, "(@ai)", &id_array);
        std::vector<gint32> unknown;
        for (gint32 id : ids_of(id_array))
            if (!known(item, id)) unknown.push_back(id);
        g_variant_unref(id_array);
        // The first list, of menus to fetch again, is empty for the same reason; the second names
        // the ids that do not exist.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", int_array({}), int_array(unknown)));
    }
}

GVariant* menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                        gpointer) {
    std::string_view name = property;
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    return g_variant_new("as", nullptr);  // IconThemePath: no icons in the menu
}

// --- the watcher -------------------------------------------------------------------------------

// Called whenever a watcher takes the name, so also when one comes back after going away.
void on_watcher(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer) {
    // The watcher gets the connection's unique name, so the item needs no well-known name of its
    // own. The call does not wait and its outcome is ignored: a failed registration leaves the
    // item unseen until a watcher next takes the name.
    g_dbus_connection_call(bus, owner, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", g_dbus_connection_get_unique_name(bus)), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// Opens a private connection instead of the process's shared one, because the item closes it at
// its end and that would cut off other users of the bus. It also lets several items use the same
// object paths. Gives null and fills error_text on failure.
GDBusConnection* connect_session_bus(std::string& error_text) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GDBusConnection* bus = nullptr;
    if (address) {
        bus =
            g_dbus_connection_new_for_address_sync(address,
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &error);
        // The address is freed whether or not the connection succeeded.
        g_free(address);
    }
    if (error) {
        error_text = error->message;
        g_error_free(error);
    }
    return bus;
}

// Hands the item's address to the callbacks without a function to free it, as the object does not
// own the item. The id must be stored in the item, or the destructor could not unregister the
// object.
Result<guint> register_object(StatusItem& item, const char* path, GDBusNodeInfo* node,
                              const GDBusInterfaceVTable& vtable) {
    GError* error = nullptr;
    guint id = g_dbus_connection_register_object(item.bus, path, node->interfaces[0], &vtable, &item, nullptr, &error);
    // Zero is never a valid registration id, which is also why the item's fields start at 0.
    if (!id) {
        std::string text = error ? error->message : "cannot serve " + std::string(path);
        g_clear_error(&error);
        return fail(text);
    }
    return id;
}

}  // namespace

Result<StatusItemHandle> publish_status_item(StatusItemContent content, StatusItemHandlers handlers) {
    // From here the handle owns the item, so each early return below releases whatever has been
    // set up by then.
    StatusItemHandle item(new StatusItem{std::move(content), std::move(handlers)});
    std::string error;
    item->bus = connect_session_bus(error);
    if (!item->bus) return fail(error.empty() ? "no session bus" : error);
    item->item_node = g_dbus_node_info_new_for_xml(item_xml, nullptr);
    item->menu_node = g_dbus_node_info_new_for_xml(menu_xml, nullptr);
    // Made before the objects are registered, as item_property hands the array out without a
    // check.
    item->pixmaps = pixmaps_of(item->content.icon);
    // The empty slot is the property setter: the properties of both interfaces are read-only.
    static const GDBusInterfaceVTable item_vtable{on_item_call, item_property, nullptr, {}};
    static const GDBusInterfaceVTable menu_vtable{on_menu_call, menu_property, nullptr, {}};
    auto item_object = register_object(*item, item_path, item->item_node, item_vtable);
    if (!item_object) return Err{item_object.error()};
    item->item_object = *item_object;
    auto menu_object = register_object(*item, menu_path, item->menu_node, menu_vtable);
    if (!menu_object) return Err{menu_object.error()};
    item->menu_object = *menu_object;
    // Comes last, so that a host told of the item finds both objects in place. Having no watcher
    // is no failure: the item is returned and shows up once one appears.
    item->watcher = g_bus_watch_name_on_connection(item->bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher,
                                                   nullptr, nullptr, nullptr);
    return item;
}

}  // namespace platform
