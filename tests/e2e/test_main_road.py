"""A built deliverable starts, opens its window on the start URL and gives pages the bridge."""
import os
import threading
import unittest

from harness import Desktop, Site, visible_windows, wait_for, window_name, window_size

PROBE = """<!doctype html><title>probe</title><body><script>
document.addEventListener('DOMContentLoaded', async () => {
  const report = { keys: Object.keys(window.quabConfig || {}), config: window.quabConfig,
                   bridge: typeof window.pageBridge, members: Object.getOwnPropertyNames(window.pageBridge || {}) };
  try { await pageBridge.invoke('nope'); report.nope = 'resolved'; } catch (e) { report.nope = e; }
  report.reassigned = (() => { try { window.pageBridge = null; } catch (e) {} return window.pageBridge !== null; })();
  report.frame = await new Promise((resolve) => {
    window.addEventListener('message', (event) => resolve(event.data));
    const frame = document.createElement('iframe');
    frame.src = '/frame';
    document.body.appendChild(frame);
  });
  fetch('/report', { method: 'POST', body: JSON.stringify(report) });
});
</script></body>"""

# A child frame sees neither the configuration nor the bridge.
FRAME = """<!doctype html><script>
parent.postMessage({ config: typeof window.quabConfig, bridge: typeof window.pageBridge }, '*');
</script>"""

KEYS = ["url", "hide_title_bar", "hide_window_decorations", "fullscreen", "maximize", "width", "height",
        "resizable", "url_type", "always_on_top", "dark_mode", "disabled_web_shortcuts",
        "activation_shortcut", "hide_on_close", "incognito", "title", "enable_wasm", "enable_drag_drop",
        "new_window", "start_to_tray", "force_internal_navigation", "internal_url_regex", "enable_find",
        "zoom", "min_width", "min_height", "ignore_certificate_errors"]


class MainRoad(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.site = Site(29701, {"/": PROBE, "/frame": FRAME})

    def tearDown(self):
        self.site.close()
        self.desktop.close()

    def test_window_page_configuration_and_bridge(self):
        program = self.desktop.start("quab-test-basic")
        report = self.site.report()
        self.assertEqual(report["keys"], KEYS)
        self.assertEqual(report["config"]["url"], "http://127.0.0.1:29701/")
        self.assertEqual(report["config"]["width"], 1200)
        self.assertIsNone(report["config"]["title"])
        self.assertEqual(report["bridge"], "object")
        for member in ("invoke", "currentWindow", "shell", "notification", "opener", "http",
                       "globalShortcut", "windowState"):
            self.assertIn(member, report["members"])
        self.assertEqual(report["nope"], "Command nope not found")
        self.assertTrue(report["reassigned"], "the page replaced pageBridge")
        self.assertEqual(report["frame"], {"config": "undefined", "bridge": "undefined"})

        windows = wait_for(lambda: visible_windows(program.pid))
        self.assertEqual(len(windows), 1)
        self.assertEqual(window_name(windows[0]), "quabtest")
        self.assertEqual(window_size(windows[0]), (1200, 780))
        self.assertTrue(os.path.isdir(os.path.join(self.desktop.config, "quabtest")))
        self.assertIsNone(program.poll())


STORING = """<!doctype html><title>store</title><body><img src="/cached.png"><script>
localStorage.setItem('kept', 'yes');
window.addEventListener('load', () => fetch('/report', { method: 'POST', body: '"stored"' }));
</script></body>"""


class Directories(unittest.TestCase):
    """The HTTP disk cache under the XDG cache directory; the site's data in the configuration one."""

    def test_cache_and_data_directories(self):
        for label, cache_home in [("XDG_CACHE_HOME set", "xdg-cache"), ("default", None)]:
            with self.subTest(label):
                desktop, site = Desktop(), Site(29701, {"/": STORING, "/cached.png": "x"})
                try:
                    env = {"XDG_CACHE_HOME": os.path.join(desktop.home, cache_home)} if cache_home else {}
                    desktop.start("quab-test-basic", extra_env=env)
                    self.assertEqual(site.report(), "stored")
                    cache = os.path.join(desktop.home, cache_home or ".cache", "quabtest")
                    data = os.path.join(desktop.config, "quabtest")
                    self.assertTrue(wait_for(lambda: os.path.isdir(os.path.join(cache, "WebKitCache"))),
                                    f"no disk cache in {cache}: {sorted(os.listdir(desktop.home))}")
                    self.assertTrue(wait_for(lambda: os.path.isdir(os.path.join(data, "localstorage"))))
                    found = [root for root, dirs, _ in os.walk(desktop.home) if "WebKitCache" in dirs]
                    self.assertEqual(found, [cache], "the cache is kept in one place")
                finally:
                    site.close()
                    desktop.close()


# Reports that the page is up, waits until the test lets it go on, then downloads and reports the outcome.
DOWNLOAD_ON_CUE = """<!doctype html><body><script>
document.addEventListener('DOMContentLoaded', async () => {
  const report = (value) => fetch('/report', { method: 'POST', body: JSON.stringify(value) });
  await report('loaded');
  await fetch('/go');
  try {
    await pageBridge.invoke('download_file', { params: { url: location.origin + '/file', filename: 'f.txt' } });
    report('downloaded');
  } catch (e) { report(String(e)); }
});
</script></body>"""


def mapped_libraries(pid):
    with open(f"/proc/{pid}/maps") as f:
        return {os.path.basename(line.split()[-1]) for line in f if ".so" in line}


class HttpClientOnDemand(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.go = threading.Event()
        self.addCleanup(self.go.set)

        def go(handler):
            self.go.wait(20)
            handler.send_response(204)
            handler.end_headers()

        self.site = Site(29701, {"/": DOWNLOAD_ON_CUE, "/go": go, "/file": "body"})
        self.addCleanup(self.site.close)
        self.addCleanup(self.desktop.close)

    def test_the_http_client_is_loaded_by_the_first_download_not_before_the_window(self):
        program = self.desktop.start("quab-test-basic")
        self.assertEqual(self.site.report(), "loaded")
        self.assertTrue(wait_for(lambda: visible_windows(program.pid)))
        curl = lambda: {name for name in mapped_libraries(program.pid) if name.startswith("libcurl")}
        self.assertEqual(curl(), set())
        self.go.set()
        self.assertEqual(self.site.report(), "downloaded")
        self.assertTrue(curl(), "the download ran without the HTTP client loaded")
        with open(os.path.join(self.desktop.downloads, "f.txt")) as f:
            self.assertEqual(f.read(), "body")


class BrokenConfigurations(unittest.TestCase):
    CASES = [
        ("quab-test-broken-json", 101, "Failed to parse quab config: "),
        ("quab-test-missing-url", 101, "Failed to parse quab config: missing field `url` at line "),
        ("quab-test-empty-windows", 101, "quab.json must define at least one window configuration"),
        ("quab-broken-framework", 101, "Failed to parse framework settings: parse error at line 1, column "),
        ("quab-test-bad-url-type", 101, "Failed to setup app: url_type must be 'web' or 'local', got 'Web'"),
    ]

    def test_each_stops_with_its_message_and_status(self):
        for name, status, message in self.CASES:
            with self.subTest(name):
                desktop = Desktop()
                try:
                    code, _, err = desktop.run(name)
                finally:
                    desktop.close()
                self.assertEqual(code, status, err)
                self.assertIn(message, err)
                self.assertNotIn("[json.exception", err, "the library's own tag is no help to a user")

    def test_no_display_fails_the_application_build(self):
        prefix = "[Quab] A fatal error occurred while building the application: no display could be opened ("
        forced = "; GDK_BACKEND was set to wayland because WAYLAND_DISPLAY is set and DISPLAY is not"
        # (environment, what the line names after the prefix; {runtime} is the session's runtime directory)
        cases = [
            ({"unset": ("DISPLAY", "WAYLAND_DISPLAY")},
             "GDK_BACKEND unset, DISPLAY unset, Wayland socket {runtime}/wayland-0 missing)"),
            ({"unset": ("WAYLAND_DISPLAY",), "extra_env": {"DISPLAY": ":4321"}},
             "GDK_BACKEND unset, DISPLAY=':4321', Wayland socket {runtime}/wayland-0 missing)"),
            ({"unset": ("DISPLAY",), "extra_env": {"WAYLAND_DISPLAY": "wayland-9"}},
             "GDK_BACKEND='wayland', DISPLAY unset, Wayland socket {runtime}/wayland-9 missing)" + forced),
            ({"unset": ("DISPLAY",), "extra_env": {"WAYLAND_DISPLAY": "/nowhere/wl", "GDK_BACKEND": "x11"}},
             "GDK_BACKEND='x11', DISPLAY unset, Wayland socket /nowhere/wl missing)"),
            ({"unset": ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR")},
             "GDK_BACKEND unset, DISPLAY unset, no Wayland socket: XDG_RUNTIME_DIR unset)"),
        ]
        for environment, named in cases:
            with self.subTest(environment):
                desktop = Desktop()
                try:
                    code, _, err = desktop.run("quab-test-basic", **environment)
                    runtime = desktop.env["XDG_RUNTIME_DIR"]
                finally:
                    desktop.close()
                self.assertEqual(code, 1, err)
                self.assertIn(prefix + named.format(runtime=runtime) + "\n", err)


if __name__ == "__main__":
    unittest.main()
