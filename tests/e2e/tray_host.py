"""A stand-in for a desktop's tray: the status-notifier watcher that tray items register with, and
the host's side of the item and menu protocols."""
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
</interface></node>"""

FLAGS = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION


def connect(address):
    return Gio.DBusConnection.new_for_address_sync(address, FLAGS, None, None)


class TrayHost:
    """Owns org.kde.StatusNotifierWatcher on the bus at address and records the items that register."""

    def __init__(self, address):
        self.items = []  # (bus name, object path)
        self.lock = threading.Lock()
        ready = threading.Event()
        self.thread = threading.Thread(target=self._serve, args=(address, ready), daemon=True)
        self.thread.start()
        ready.wait(10)
        self.bus = connect(address)  # for the test's own calls

    def _serve(self, address, ready):
        context = GLib.MainContext.new()
        context.push_thread_default()
        self.loop = GLib.MainLoop(context)
        self.connection = connection = connect(address)
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        connection.register_object("/StatusNotifierWatcher", node.interfaces[0], self._call, self._property, None)
        connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                             GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 4)), GLib.VariantType("(u)"),
                             Gio.DBusCallFlags.NONE, -1, None)
        ready.set()
        self.loop.run()

    def _call(self, connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            with self.lock:
                self.items.append(item)
        invocation.return_value(None)

    def _property(self, connection, sender, path, interface, name):
        with self.lock:
            items = [f"{bus}{path}" for bus, path in self.items]
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    def registered(self):
        with self.lock:
            return list(self.items)

    def call(self, item, method, *args):
        """Calls a method of the item the way a host reports a click: Activate, SecondaryActivate or ContextMenu
        with a pointer position."""
        bus, path = item
        self.bus.call_sync(bus, path, "org.kde.StatusNotifierItem", method, GLib.Variant("(ii)", args or (10, 10)),
                           None, Gio.DBusCallFlags.NONE, 5000, None)

    def properties(self, item):
        bus, path = item
        reply = self.bus.call_sync(bus, path, "org.freedesktop.DBus.Properties", "GetAll",
                                   GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), None,
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def menu(self, item):
        """The menu's items as (dbusmenu id, label) pairs."""
        bus = item[0]
        path = self.properties(item)["Menu"]
        reply = self.bus.call_sync(bus, path, "com.canonical.dbusmenu", "GetLayout",
                                   GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000, None)
        _, (_, _, children) = reply.unpack()
        return [(child[0], child[1].get("label")) for child in children]

    def click(self, item, menu_id, event="clicked"):
        bus = item[0]
        path = self.properties(item)["Menu"]
        self.bus.call_sync(bus, path, "com.canonical.dbusmenu", "Event",
                           GLib.Variant("(isvu)", (menu_id, event, GLib.Variant("i", 0), 0)), None,
                           Gio.DBusCallFlags.NONE, 5000, None)

    def close(self):
        """Ends the host; its watcher name goes with it."""
        self.loop.quit()
        for connection in (self.connection, self.bus):
            if not connection.is_closed():
                connection.close_sync(None)
