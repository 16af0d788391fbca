"""The application shell around the main window: the activation shortcut, closing and hiding,
second launches, separate instances and the tray."""
import json
import os
import struct
import subprocess
import time
import unittest
import zlib

from gi.repository import GLib
from Xlib import X, XK, display
from Xlib.ext import xtest

from harness import Desktop, Site, close_by_window_manager, visible_windows, wait_for
from tray_host import TrayHost

PAGE = "<!doctype html><title>shell</title><body>shell</body>"


def press(*keys):
    """Trusted key events, as a user's keyboard gives them."""
    subprocess.run(["xdotool", "key", *keys], check=True)


def press_twice_at_once(*keysyms):
    """Holds the modifiers and presses the last key twice, in one burst of trusted (XTEST) events,
    so that no scheduling delay can stretch the gap between the two presses."""
    x = display.Display()
    try:
        codes = [x.keysym_to_keycode(XK.string_to_keysym(name)) for name in keysyms]
        *modifiers, key = codes
        for code in modifiers:
            xtest.fake_input(x, X.KeyPress, code)
        for _ in range(2):
            xtest.fake_input(x, X.KeyPress, key)
            xtest.fake_input(x, X.KeyRelease, key)
        for code in reversed(modifiers):
            xtest.fake_input(x, X.KeyRelease, code)
        x.sync()
    finally:
        x.close()


def png(width, height, rgba=(200, 30, 30, 255)):
    raw = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def pixmap_sizes(properties):
    """The sizes of the item's icon pixmaps; each must hold width * height ARGB pixels."""
    sizes = []
    for width, height, data in properties["IconPixmap"]:
        assert len(bytes(data)) == width * height * 4, (width, height, len(bytes(data)))
        sizes.append((width, height))
    return sizes


class ShellTest(unittest.TestCase):
    PORT = None

    def setUp(self):
        self.desktop = Desktop()
        self.site = Site(self.PORT, {"/": PAGE})

    def tearDown(self):
        self.site.close()
        self.desktop.close()

    def start_shown(self, name, link=None):
        program = self.desktop.start(name, link=link)
        windows = wait_for(lambda: visible_windows(program.pid))
        self.assertEqual(len(windows or []), 1, f"{name} showed no main window")
        time.sleep(0.3)  # the reveal task focuses, and so shows, the window 30 ms after showing it
        return program, windows[0]

    def stop(self, program):
        program.terminate()
        _, err = program.communicate(timeout=10)
        return err

    def launch_again(self, name):
        started = time.monotonic()
        code, _, err = self.desktop.run(name, timeout=20)
        self.assertEqual(code, 0, err)
        self.assertLess(time.monotonic() - started, 10)
        return err


class ActivationShortcut(ShellTest):
    PORT = 29730

    def test_shortcut_toggles_the_main_window_debounced(self):
        program, _ = self.start_shown("quab-test-shell-shortcut")
        time.sleep(0.2)  # events within 300 ms of set-up are ignored
        hidden = lambda: not visible_windows(program.pid)  # noqa: E731
        press("ctrl+shift+k")
        self.assertTrue(wait_for(hidden, timeout=5), "the shortcut did not hide the window")
        time.sleep(0.4)
        press("ctrl+shift+k")
        self.assertTrue(wait_for(lambda: visible_windows(program.pid), timeout=5), "the shortcut did not show it")
        time.sleep(0.4)
        # Two presses sent back to back toggle once.
        press_twice_at_once("Control_L", "Shift_L", "k")
        self.assertTrue(wait_for(hidden, timeout=5))
        time.sleep(0.6)
        self.assertTrue(hidden(), "the second, debounced press toggled again")
        # Other keys and other modifiers do nothing.
        press("ctrl+k", "shift+k", "k")
        time.sleep(0.6)
        self.assertTrue(hidden())
        self.assertIsNone(program.poll())
        err = self.stop(program)
        self.assertNotIn("[Quab] ", err)

    def test_a_shortcut_another_client_holds_is_reported_and_the_program_runs_on(self):
        x = display.Display()
        try:
            keycode = x.keysym_to_keycode(XK.string_to_keysym("k"))
            x.screen().root.grab_key(keycode, X.ControlMask | X.ShiftMask, False, X.GrabModeAsync, X.GrabModeAsync)
            x.sync()
            program, _ = self.start_shown("quab-test-shell-shortcut")
            self.assertIsNone(program.poll())
            err = self.stop(program)
        finally:
            x.close()
        self.assertIn("[Quab] Failed to bind global shortcut 'Ctrl+Shift+K': ", err)
        self.assertIn("BadAccess", err)

    def test_closing_the_last_window_ends_the_program_with_status_0(self):
        program, window = self.start_shown("quab-test-shell-shortcut")
        close_by_window_manager(window)
        self.assertEqual(program.wait(10), 0)


class DesktopIdentity(ShellTest):
    PORT = 29730
    NAME = "quab-test-shell-shortcut"

    def test_the_window_carries_the_program_name_and_icons_whatever_it_was_started_as(self):
        program, window = self.start_shown(self.NAME, link="renamed-copy")
        x = display.Display()
        try:
            target = x.create_resource_object("window", int(window))
            self.assertEqual(target.get_wm_class(), (self.NAME, self.NAME))
            icon = target.get_full_property(x.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
        finally:
            x.close()
        self.assertIsNotNone(icon, "no _NET_WM_ICON")
        sizes, data = [], list(icon.value)
        while data:
            width, height = data[0], data[1]
            sizes.append((width, height))
            data = data[2 + width * height:]
        self.assertEqual(sizes, [(n, n) for n in (128, 64, 48, 32, 16)])
        self.assertIsNone(program.poll())


class InvalidShortcut(ShellTest):
    PORT = 29731

    def test_an_invalid_shortcut_is_reported_and_the_program_runs_on(self):
        program, _ = self.start_shown("quab-test-shell-bad-shortcut")
        self.assertIsNone(program.poll())
        err = self.stop(program)
        self.assertIn("[Quab] Invalid activation shortcut 'Ctrl++K': ", err)
        self.assertNotIn("global shortcut", err)


class HideOnClose(ShellTest):
    PORT = 29733

    def test_close_hides_and_a_second_launch_brings_the_window_back(self):
        program, window = self.start_shown("quab-test-shell-hide-on-close")
        close_by_window_manager(window)
        self.assertTrue(wait_for(lambda: not visible_windows(program.pid), timeout=5), "close did not hide")
        time.sleep(0.3)
        self.assertIsNone(program.poll(), "the program ended on close")
        self.launch_again("quab-test-shell-hide-on-close")
        self.assertEqual(wait_for(lambda: visible_windows(program.pid), timeout=5), [window])
        self.assertIsNone(program.poll())


class MultiWindow(ShellTest):
    PORT = 29732

    def test_each_second_launch_adds_a_window(self):
        program, main = self.start_shown("quab-test-shell-multi-window")
        for count in (2, 3):
            self.launch_again("quab-test-shell-multi-window")
            windows = wait_for(lambda: len(visible_windows(program.pid)) == count and visible_windows(program.pid))
            self.assertTrue(windows, f"expected {count} windows")
            self.assertIn(main, windows)
        self.assertIsNone(program.poll())

    def test_with_the_tray_off_no_tray_shows(self):
        host = TrayHost(self.desktop.bus_address)
        self.addCleanup(host.close)
        self.start_shown("quab-test-shell-multi-window")
        time.sleep(1)  # the declared tray would show once the loop idles
        self.assertEqual(host.registered(), [])


class MultiInstance(ShellTest):
    PORT = 29734

    def test_every_start_is_an_instance_of_its_own(self):
        first, first_window = self.start_shown("quab-test-shell-multi-instance")
        second, second_window = self.start_shown("quab-test-shell-multi-instance")
        self.assertNotEqual(first_window, second_window)
        self.assertIsNone(first.poll())
        self.assertIsNone(second.poll())


class Tray(ShellTest):
    PORT = 29735
    NAME = "quab-test-shell-tray"
    IDENTIFIER = "com.quab.tshelltray"

    def host(self):
        host = TrayHost(self.desktop.bus_address)
        self.addCleanup(host.close)
        return host

    def registered_item(self, host):
        self.assertTrue(wait_for(host.registered, timeout=20), "no tray registered with the host")
        time.sleep(0.3)  # a declared tray shown by mistake would register by now
        items = host.registered()
        self.assertEqual(len(items), 1, items)
        return items[0]

    def start_with_host(self):
        host = self.host()
        program = self.desktop.start(self.NAME)
        return host, program, self.registered_item(host)

    def test_menu_items_show_new_window_and_quit(self):
        host, program, item = self.start_with_host()
        properties = host.properties(item)
        self.assertEqual(properties["Status"], "Active")
        self.assertFalse(properties["ItemIsMenu"])  # a left click is the host's Activate, not the menu
        # The default window icon (the configured file is missing), scaled down from 512.
        self.assertEqual(pixmap_sizes(properties), [(n, n) for n in (256, 128, 64, 48, 32, 24, 22, 16)])
        menu = host.menu(item)
        self.assertEqual([label for _, label in menu], ["New Window", "Hide", "Show", "Quit"])
        ids = {label: menu_id for menu_id, label in menu}

        # Started to the tray: hidden until the tray shows it.
        self.assertEqual(visible_windows(program.pid), [])
        host.click(item, ids["Show"])
        self.assertEqual(len(wait_for(lambda: visible_windows(program.pid)) or []), 1)
        host.click(item, ids["New Window"])
        self.assertTrue(wait_for(lambda: len(visible_windows(program.pid)) == 2))
        # Events other than a click choose nothing; an id the menu does not have is refused.
        host.click(item, ids["Quit"], event="hovered")
        with self.assertRaisesRegex(GLib.Error, "InvalidArgs"):
            host.click(item, 99)
        time.sleep(0.3)
        self.assertIsNone(program.poll())

        host.click(item, ids["Quit"])
        self.assertEqual(program.wait(10), 0)
        with open(os.path.join(self.desktop.config, self.IDENTIFIER, ".window-state.json")) as f:
            states = json.load(f)
        # Quit saves size, position, maximized, visibility and decorations; fullscreen is not configured.
        self.assertEqual(set(states["quab"]), {"width", "height", "x", "y", "maximized", "visible", "decorated"})
        self.assertTrue(states["quab"]["visible"])
        _, err = program.communicate()
        self.assertNotIn("[Quab] ", err)

    def test_the_configured_image_becomes_the_icon(self):
        os.makedirs(os.path.join(self.desktop.home, "tray"))
        with open(os.path.join(self.desktop.home, "tray", "custom.png"), "wb") as f:
            f.write(png(24, 16))
        host, _, item = self.start_with_host()
        pixmaps = host.properties(item)["IconPixmap"]
        self.assertEqual(pixmap_sizes({"IconPixmap": pixmaps}), [(24, 16), (22, 14), (16, 10)])
        # Network byte order: alpha, red, green, blue.
        self.assertEqual(bytes(pixmaps[0][2]), bytes((255, 200, 30, 30)) * 24 * 16)

    def test_a_left_click_toggles_the_main_window_and_other_clicks_do_nothing(self):
        host, program, item = self.start_with_host()
        shown = lambda: visible_windows(program.pid)  # noqa: E731
        self.assertEqual(shown(), [])  # started to the tray
        host.call(item, "Activate")
        self.assertEqual(len(wait_for(shown, timeout=5) or []), 1, "Activate did not show the main window")
        time.sleep(0.3)
        for method in ("SecondaryActivate", "ContextMenu"):
            host.call(item, method)
        time.sleep(0.5)
        self.assertEqual(len(shown()), 1, "a middle or right click toggled the window")
        host.call(item, "Activate", 400, 3)
        self.assertTrue(wait_for(lambda: not shown(), timeout=5), "Activate did not hide the main window")
        self.assertIsNone(program.poll())

    def test_a_watcher_that_comes_later_or_comes_back_gets_the_item(self):
        program = self.desktop.start(self.NAME)
        time.sleep(1)
        first = TrayHost(self.desktop.bus_address)
        try:
            item = self.registered_item(first)
        finally:
            first.close()
        second = self.host()
        self.assertEqual(self.registered_item(second), item)
        second.call(item, "Activate")
        self.assertEqual(len(wait_for(lambda: visible_windows(program.pid), timeout=5) or []), 1)

    def test_without_a_tray_host_the_program_runs_on(self):
        program = self.desktop.start(self.NAME)
        time.sleep(2)
        self.assertIsNone(program.poll())
        self.assertEqual(visible_windows(program.pid), [])
        self.launch_again(self.NAME)  # multi-window: opens a window beside the hidden main one
        self.assertEqual(len(wait_for(lambda: visible_windows(program.pid)) or []), 1)
        err = self.stop(program)
        self.assertNotIn("[Quab] ", err)


if __name__ == "__main__":
    unittest.main()
