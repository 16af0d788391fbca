"""The packaging tool tools/cli.js: the configuration directory it writes, its usage errors and
help, the icons it draws, and one real build of a deliverable, its install tree and its package."""

import hashlib
import json
import os
import re
import struct
import subprocess
import tempfile
import unittest
import zlib
from pathlib import Path

SOURCE = Path(os.environ.get("QUAB_SOURCE_DIR") or Path(__file__).resolve().parents[2])
CLI = SOURCE / "tools" / "cli.js"
SHIPPED = SOURCE / "config"
FIXTURES = SOURCE / "tests" / "fixtures"
PRODUCTS = ["orvanta", "kestrune", "messenger", "brindlemark", "messages"]


def run_cli(*args, timeout=60):
    return subprocess.run(["node", str(CLI), *map(str, args)], capture_output=True, text=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)


def read_png(data):
    """Decodes an 8-bit RGBA PNG on its own, checking the chunk CRCs: (width, height, rows)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "PNG signature"
    pos, chunks = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, f"CRC of {kind}"
        chunks.append((kind, body))
        pos += 12 + length
    assert chunks[0][0] == b"IHDR" and chunks[-1][0] == b"IEND"
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    assert (depth, colour, interlace) == (8, 6, 0), "8-bit RGBA, not interlaced"
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride, rows, prev = width * 4, [], bytearray(width * 4)
    assert len(raw) == height * (stride + 1)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            else:
                assert kind == 0, f"filter type {kind}"
        rows.append(line)
        prev = line
    return width, height, rows


def alpha(rows, x, y):
    return rows[y][x * 4 + 3]


class ConfigDirectory(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = Path(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, *options, url="https://sample.example/"):
        result = run_cli(url, "--name", name, "--config-dir", self.root, "--no-build", *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip(), str(self.root / name))
        return json.loads((self.root / name / "quab.json").read_text())

    def test_defaults_are_the_shipped_settings(self):
        site = self.write("sample-site")
        expected = json.loads((SHIPPED / "orvanta" / "quab.json").read_text())
        expected["windows"][0]["url"] = "https://sample.example/"
        expected["system_tray_path"] = "png/sample-site_512.png"
        self.assertEqual(site, expected)
        self.assertNotIn("title", site["windows"][0])

        framework = json.loads((self.root / "sample-site" / "framework.json").read_text())
        shipped = json.loads((SHIPPED / "orvanta" / "framework.json").read_text())
        digest = hashlib.sha256(b"sample-site").hexdigest()
        self.assertRegex(framework["identifier"], r"^com\.quab\.a[0-9a-f]{6}$")
        shipped.update(productName="sample-site", mainBinaryName="quab-sample-site",
                       identifier="com.quab.a" + digest[:6])
        shipped["bundle"]["icon"] = ["png/sample-site_512.png"]
        self.assertEqual(framework, shipped)

    def test_options_set_their_keys(self):
        window = ("windows", 0)
        cases = [
            (["--title", "Sample"], (*window, "title"), "Sample"),
            (["--title="], (*window, "title"), ""),
            (["--width", "900"], (*window, "width"), 900),
            (["--height=640.5"], (*window, "height"), 640.5),
            (["--min-width", "0"], (*window, "min_width"), 0),
            (["--min-height", "300"], (*window, "min_height"), 300),
            (["--zoom", "125"], (*window, "zoom"), 125),
            (["--activation-shortcut", "CmdOrCtrl+Shift+K"], (*window, "activation_shortcut"), "CmdOrCtrl+Shift+K"),
            (["--activation-shortcut="], (*window, "activation_shortcut"), ""),
            (["--internal-url-regex", r"^https://(www\.)?sample\.example/"], (*window, "internal_url_regex"),
             r"^https://(www\.)?sample\.example/"),
            (["--user-agent", "Agent/1"], ("user_agent", "linux"), "Agent/1"),
            (["--proxy-url", "socks5://127.0.0.1:1080"], ("proxy_url",), "socks5://127.0.0.1:1080"),
            (["--system-tray"], ("system_tray",), {"macos": True, "linux": True, "windows": True}),
            (["--multi-instance"], ("multi_instance",), True),
            (["--multi-window"], ("multi_window",), True),
        ] + [([f"--{key.replace('_', '-')}"], (*window, key), True) for key in WINDOW_SWITCHES]
        for n, (options, keys, value) in enumerate(cases):
            with self.subTest(options=options):
                name = f"case-{n}"
                # Exactly the one key differs from the defaults.
                expected = json.loads((SHIPPED / "orvanta" / "quab.json").read_text())
                expected["windows"][0]["url"] = "https://sample.example/"
                expected["system_tray_path"] = f"png/{name}_512.png"
                target = expected
                for key in keys[:-1]:
                    target = target[key]
                target[keys[-1]] = value
                site = self.write(name, *options)
                self.assertEqual(site, expected)
                actual = site
                for key in keys:
                    actual = actual[key]
                self.assertIs(type(actual), type(value), "numbers stay integers where they can")

    def test_url_is_written_normalised(self):
        site = self.write("norm", url="HTTPS://Sample.Example:8443/app?x=1")
        self.assertEqual(site["windows"][0]["url"], "https://sample.example:8443/app?x=1")

    def test_icons(self):
        self.write("alpha")
        self.write("beta")
        png = self.root / "alpha" / "png"
        self.assertEqual(sorted(p.name for p in png.iterdir()), ["alpha_512.png", "pellimor_512.png"])
        self.assertEqual((png / "pellimor_512.png").read_bytes(),
                         (SHIPPED / "orvanta" / "png" / "pellimor_512.png").read_bytes())
        icon = (png / "alpha_512.png").read_bytes()
        width, height, rows = read_png(icon)
        self.assertEqual((width, height), (512, 512))
        for x, y in [(0, 0), (511, 0), (0, 511), (511, 511)]:
            self.assertEqual(alpha(rows, x, y), 0, "corners are transparent")
        self.assertEqual(alpha(rows, 256, 256), 255)
        self.assertNotEqual(icon, (self.root / "beta" / "png" / "beta_512.png").read_bytes())

    def test_shipped_icons_come_from_the_tool(self):
        tray = SHIPPED / "orvanta" / "png" / "pellimor_512.png"
        out = self.root / "out.png"
        self.assertEqual(run_cli("--make-tray-icon", out).returncode, 0)
        self.assertEqual(out.read_bytes(), tray.read_bytes())
        icons = set()
        for product in PRODUCTS:
            with self.subTest(product=product):
                self.assertEqual(run_cli("--make-icon", product, out).returncode, 0)
                shipped = SHIPPED / product / "png"
                self.assertEqual(out.read_bytes(), (shipped / f"{product}_512.png").read_bytes())
                self.assertEqual((shipped / "pellimor_512.png").read_bytes(), tray.read_bytes())
                icons.add(out.read_bytes())
        self.assertEqual(len(icons), len(PRODUCTS), "every product has its own icon")
        fixture = SOURCE / "tests" / "fixtures" / "deliverables" / "basic" / "png"
        self.assertEqual((fixture / "pellimor_512.png").read_bytes(), tray.read_bytes())
        for path in [tray, fixture / "quabtest_512.png"]:
            self.assertEqual(read_png(path.read_bytes())[:2], (512, 512))

    def test_existing_directory_needs_force(self):
        self.write("again")
        before = (self.root / "again" / "quab.json").read_text()
        result = run_cli("https://other.example/", "--name", "again", "--config-dir", self.root, "--no-build")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn("already exists", result.stderr)
        self.assertEqual((self.root / "again" / "quab.json").read_text(), before)

        site = self.write("again", "--force", url="https://other.example/")
        self.assertEqual(site["windows"][0]["url"], "https://other.example/")


URL = "https://sample.example/"
WINDOW_SWITCHES = ["fullscreen", "maximize", "hide_title_bar", "hide_window_decorations", "dark_mode",
                   "always_on_top", "incognito", "enable_wasm", "enable_drag_drop", "new_window", "start_to_tray",
                   "hide_on_close", "disabled_web_shortcuts", "force_internal_navigation", "enable_find",
                   "ignore_certificate_errors"]


class UsageErrors(unittest.TestCase):
    def test_usage_errors(self):
        url, name = "https://sample.example/", ["--name", "sample"]
        cases = [
            ("not http", ["ftp://sample.example/", *name]),
            ("relative", ["sample.example", *name]),
            ("no host", ["https://", *name]),
            ("script", ["javascript:alert(1)", *name]),
            ("no url", name),
            ("two urls", [url, url, *name]),
            ("no name", [url]),
            ("upper case", [url, "--name", "Sample"]),
            ("blank", [url, "--name", "my app"]),
            ("underscore", [url, "--name", "my_app"]),
            ("leading dash", [url, "--name=-app"]),
            ("empty", [url, "--name", ""]),
            ("tray image name", [url, "--name", "pellimor"]),
            ("unknown option", [url, *name, "--colour", "red"]),
            ("missing value", [url, *name, "--title"]),
            ("value is an option", [url, "--name", "--fullscreen"]),
            ("switch with value", [url, *name, "--fullscreen=yes"]),
            ("width text", [url, *name, "--width", "wide"]),
            ("width zero", [url, *name, "--width", "0"]),
            ("negative min", [url, *name, "--min-height=-1"]),
            ("zoom fraction", [url, *name, "--zoom", "1.5"]),
            ("bad pattern", [url, *name, "--internal-url-regex", "(unclosed"]),
            ("bad proxy", [url, *name, "--proxy-url", "not a url"]),
            ("bad shortcut", [url, *name, "--activation-shortcut", "Ctrl+Plus"]),
            ("shortcut of modifiers", [url, *name, "--activation-shortcut", "Ctrl+Shift"]),
            ("install without build", [url, *name, "--install", "/tmp/x"]),
            ("package without build", [url, *name, "--deb"]),
            ("empty prefix", [url, *name, "--install="]),
            ("short option", [url, *name, "-x"]),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            for label, args in cases:
                with self.subTest(label):
                    result = run_cli(*args, "--config-dir", tmp, "--no-build")
                    self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertTrue(result.stderr.startswith("cli.js: "), result.stderr)
                    self.assertEqual(os.listdir(tmp), [], "nothing is written")

    def test_shortcut_is_checked_by_the_programs_rules(self):
        result = run_cli(URL, "--name", "sample", "--activation-shortcut", "Ctrl+Shift", "--no-build",
                         "--config-dir", "/nonexistent")
        self.assertEqual(result.stderr, 'cli.js: --activation-shortcut: "Ctrl+Shift" names modifiers but no key\n')
        # The verdicts the program's own parser is held to (tests/unit/shortcut_test.cpp), in one node run.
        fixture = json.loads((FIXTURES / "shortcuts.json").read_text())
        cases = ([[f"{m}+K", None] for m in fixture["modifiers"]] + [[f"Ctrl+{k}", None] for k in fixture["keys"]]
                 + [[f"ctrl+{k.lower()}", None] for k in fixture["keys"]] + fixture["texts"])
        script = ("const { shortcutError } = require(process.argv[1]);"
                  "const cases = JSON.parse(require('fs').readFileSync(0, 'utf8'));"
                  "console.log(JSON.stringify(cases.map(([text]) => shortcutError(text))));")
        verdicts = subprocess.run(["node", "-e", script, str(CLI)], input=json.dumps(cases), capture_output=True,
                                  text=True, timeout=60)
        self.assertEqual(verdicts.returncode, 0, verdicts.stderr)
        for (text, expected), verdict in zip(cases, json.loads(verdicts.stdout)):
            self.assertEqual(verdict, expected, repr(text))

    def test_help(self):
        result = run_cli("--help")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(run_cli("-h").stdout, result.stdout)
        self.assertEqual(run_cli(URL, "-h", "--name", "x").stdout, result.stdout, "-h wins wherever it stands")
        lines = dict(re.findall(r"^  (--[a-z-]+(?: <[a-z-]+>)?)  +(\S.*)$", result.stdout, re.M))
        forms = {line.split(" ")[0]: line for line in lines}
        value_options = ["--title", "--width", "--height", "--min-width", "--min-height", "--zoom",
                         "--activation-shortcut", "--internal-url-regex", "--user-agent", "--proxy-url", "--name",
                         "--config-dir", "--build-dir", "--install"]
        switches = [f"--{key.replace('_', '-')}" for key in WINDOW_SWITCHES] + [
            "--system-tray", "--multi-instance", "--multi-window", "--deb", "--no-build", "--force", "--help"]
        self.assertEqual(sorted(forms), sorted(value_options + switches), "one help line per option")
        for option in value_options:
            self.assertRegex(forms[option], r" <[a-z-]+>$", f"{option} shows its value form")
        for option in switches:
            self.assertEqual(forms[option], option, f"{option} takes no value")
        self.assertRegex(result.stdout, r"--activation-shortcut <keys> .*\n +\(e\.g\. Ctrl\+Shift\+K\)",
                         "the shortcut syntax with an example")
        for status in ("0  done", "1  a build", "2  usage error"):
            self.assertRegex(result.stdout, rf"(?m)^  {status}")


class Build(unittest.TestCase):
    def test_builds_a_deliverable_its_install_tree_and_package(self):
        with tempfile.TemporaryDirectory() as tmp:
            config, build, prefix = Path(tmp) / "config", Path(tmp) / "build", Path(tmp) / "prefix"
            result = run_cli("https://built.example/start", "--name", "cli-probe", "--title", "Probe",
                             "--config-dir", config, "--build-dir", build, "--install", prefix, "--deb",
                             timeout=1500)
            self.assertEqual(result.returncode, 0, result.stderr[-3000:])
            program = build / "quab-cli-probe"
            results = result.stdout.splitlines()
            self.assertEqual(results[:2], [str(program), str(prefix)])
            self.assertRegex(results[2], rf"^{re.escape(str(build / 'packages'))}/quab-cli-probe_1\.0\.0_[a-z0-9]+\.deb$")
            self.assertEqual(len(results), 3)
            self.assertEqual(result.stderr.splitlines(), [
                f"cli.js: writing {config / 'cli-probe'}", f"cli.js: configuring {build}",
                "cli.js: building quab-cli-probe", f"cli.js: installing into {prefix}",
                "cli.js: packaging quab-cli-probe"], "one line per stage, and the tools' output only on failure")
            self.assertTrue(os.access(program, os.X_OK))
            self.assertIn(f"QUAB_DELIVERABLES:STRING={config / 'cli-probe'}\n",
                          (build / "CMakeCache.txt").read_text(), "built from the directory just written")
            self.assertTrue(os.access(prefix / "bin" / "quab-cli-probe", os.X_OK))
            self.assertTrue((prefix / "share" / "applications" / "quab-cli-probe.desktop").is_file())
            self.assertTrue((prefix / "share/icons/hicolor/48x48/apps/quab-cli-probe.png").is_file())
            package = subprocess.run(["dpkg-deb", "-f", results[2], "Package"], capture_output=True, text=True)
            self.assertEqual(package.stdout.strip(), "quab-cli-probe")

    def test_a_failed_build_leaves_nothing_behind(self):
        with tempfile.TemporaryDirectory() as tmp:
            blocked = Path(tmp) / "file"
            blocked.write_text("")
            config = Path(tmp) / "configs"
            result = run_cli("https://built.example/", "--name", "blocked", "--config-dir", config,
                             "--build-dir", blocked, timeout=120)
            self.assertEqual(result.returncode, 1)
            self.assertIn("cli.js: build failed", result.stderr.splitlines()[-1])
            self.assertEqual(result.stderr.splitlines()[:2], [f"cli.js: writing {config / 'blocked'}",
                                                              f"cli.js: configuring {blocked}"])
            self.assertGreater(len(result.stderr.splitlines()), 3, "the failing tool's own output is shown")
            self.assertEqual(sorted(os.listdir(tmp)), ["file"], "what the run created is gone again")
            self.assertEqual(blocked.read_text(), "", "what was there before stays")

            retry = run_cli("https://built.example/", "--name", "blocked", "--config-dir", config, "--no-build")
            self.assertEqual(retry.returncode, 0, "no --force needed: " + retry.stderr)


if __name__ == "__main__":
    unittest.main()
