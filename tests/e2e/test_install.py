"""What the build installs for the shipped deliverables, and one Debian package made from it,
checked with the desktop's own validators and dpkg's tools; nothing is installed on the machine."""

import configparser
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(os.environ.get("QUAB_SOURCE_DIR") or Path(__file__).resolve().parents[2])
BUILD = Path(os.environ.get("QUAB_BUILD_DIR") or SOURCE / "build")
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **kwargs)


def shipped():
    """(framework settings, site configuration) of every shipped deliverable."""
    for directory in sorted((SOURCE / "config").iterdir()):
        yield (json.loads((directory / "framework.json").read_text()),
               json.loads((directory / "quab.json").read_text()))


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", path
    return struct.unpack(">II", data[16:24])


def desktop_entry(path):
    parser = configparser.RawConfigParser(strict=True, interpolation=None)
    parser.optionxform = str
    parser.read(path)
    return dict(parser["Desktop Entry"])


def expected_files(settings):
    binary = settings["mainBinaryName"]
    return {f"bin/{binary}", f"share/applications/{binary}.desktop", f"share/man/man1/{binary}.1",
            f"share/metainfo/{settings['identifier']}.metainfo.xml",
            *(f"share/icons/hicolor/{n}x{n}/apps/{binary}.png" for n in ICON_SIZES)}


def files_under(root):
    return {str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir()}


class InstallTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = Path(cls.tmp.name) / "prefix"
        result = run("cmake", "--install", str(BUILD), "--prefix", str(cls.prefix))
        assert result.returncode == 0, result.stderr

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_only_the_shipped_deliverables_are_installed(self):
        expected = set().union(*(expected_files(settings) for settings, _ in shipped()))
        self.assertEqual(files_under(self.prefix), expected)

    def test_desktop_entries_name_the_program_and_its_icon(self):
        for settings, _ in shipped():
            binary = settings["mainBinaryName"]
            with self.subTest(binary):
                path = self.prefix / "share" / "applications" / f"{binary}.desktop"
                result = run("desktop-file-validate", str(path))
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
                entry = desktop_entry(path)
                self.assertEqual(entry["Type"], "Application")
                self.assertEqual(entry["Name"], settings["productName"])
                self.assertEqual(entry["Exec"], binary, "no field codes: the program reads no arguments")
                self.assertEqual(entry["Icon"], binary)
                self.assertEqual(entry["StartupWMClass"], binary)
                self.assertEqual(entry["Terminal"], "false")
                self.assertIn("Network", entry["Categories"].split(";"))
                self.assertTrue(os.access(self.prefix / "bin" / entry["Exec"], os.X_OK))

    def test_icons_are_scaled_into_the_theme(self):
        for settings, _ in shipped():
            binary = settings["mainBinaryName"]
            with self.subTest(binary):
                for n in ICON_SIZES:
                    icon = self.prefix / "share" / "icons" / "hicolor" / f"{n}x{n}" / "apps" / f"{binary}.png"
                    self.assertEqual(png_size(icon), (n, n))
                small = (self.prefix / "share/icons/hicolor/16x16/apps" / f"{binary}.png").read_bytes()
                other = next(s["mainBinaryName"] for s, _ in shipped() if s["mainBinaryName"] != binary)
                self.assertNotEqual(small, (self.prefix / "share/icons/hicolor/16x16/apps" / f"{other}.png")
                                    .read_bytes(), "each deliverable's own icon")

    def test_metainfo_validates_and_launches_the_entry(self):
        for settings, site in shipped():
            binary, identifier = settings["mainBinaryName"], settings["identifier"]
            with self.subTest(binary):
                path = self.prefix / "share" / "metainfo" / f"{identifier}.metainfo.xml"
                result = run("appstreamcli", "validate", "--no-net", str(path))
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                text = path.read_text()
                self.assertIn(f"<id>{identifier}</id>", text)
                self.assertIn(f'<launchable type="desktop-id">{binary}.desktop</launchable>', text)
                self.assertIn(f'<url type="homepage">{site["windows"][0]["url"]}</url>', text)
        result = run("appstreamcli", "validate-tree", "--no-net", str(self.prefix))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


def needed_packages(program):
    """The Debian packages of the shared libraries the program links directly."""
    needed = re.findall(r"^\s*NEEDED\s+(\S+)$", run("objdump", "-p", str(program)).stdout, re.M)
    paths = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", str(program)).stdout, re.M))
    packages = set()
    for library in needed:
        # dpkg may record the file under /lib or /usr/lib (merged /usr): match on the last two parts.
        real = Path(os.path.realpath(paths[library]))
        owner = run("dpkg", "-S", f"*/{real.parent.name}/{real.name}")
        assert owner.returncode == 0, owner.stderr
        packages.update(line.split(":")[0] for line in owner.stdout.splitlines())
    return packages


class Package(unittest.TestCase):
    PROGRAM = "quab-orvanta"

    @classmethod
    def setUpClass(cls):
        result = run("cmake", "--build", str(BUILD), "--target", f"{cls.PROGRAM}-deb")
        assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
        arch = run("dpkg", "--print-architecture").stdout.strip()
        cls.settings = json.loads((SOURCE / "config" / "orvanta" / "framework.json").read_text())
        cls.deb = BUILD / "packages" / f"{cls.PROGRAM}_{cls.settings['version']}_{arch}.deb"
        cls.arch = arch

    def field(self, name):
        return run("dpkg-deb", "-f", str(self.deb), name).stdout.strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), self.PROGRAM)
        self.assertEqual(self.field("Version"), self.settings["version"])
        self.assertEqual(self.field("Architecture"), self.arch)
        depends = [re.match(r"[^ (]+", r.strip()).group(0) for r in self.field("Depends").split(",")]
        self.assertEqual(len(depends), len(set(depends)), f"one relation per package: {depends}")
        for package in self.settings["bundle"]["linux"]["deb"]["depends"]:
            self.assertIn(package, depends, "the framework settings' dependencies")
        for package in needed_packages(BUILD / self.PROGRAM):
            self.assertIn(package, depends, "every directly linked library's package")
        self.assertIn("libcurl4", depends, "the HTTP client, loaded on the first download")
        self.assertIn("libgtk-3-0 (>=", self.field("Depends"), "the stricter, versioned relation is kept")
        self.assertNotIn("\n", self.field("Description").split("\n", 1)[0])

    def test_contents_ownership_and_checksums(self):
        listing = run("dpkg-deb", "-c", str(self.deb)).stdout.splitlines()
        entries = {}
        for line in listing:
            mode, owner, _, _, _, path = line.split(None, 5)
            entries[path.removeprefix("./")] = (mode, owner)
        files = {path for path, (mode, _) in entries.items() if not mode.startswith("d")}
        doc = f"usr/share/doc/{self.PROGRAM}"
        expected = {f"usr/{p}" for p in expected_files(self.settings)} - {f"usr/share/man/man1/{self.PROGRAM}.1"}
        self.assertEqual(files, expected | {f"usr/share/man/man1/{self.PROGRAM}.1.gz", f"{doc}/copyright",
                                            f"{doc}/changelog.gz"})
        for path, (mode, owner) in entries.items():
            self.assertEqual(owner, "root/root", path)
            executable = mode.startswith("d") or path == f"usr/bin/{self.PROGRAM}"
            self.assertEqual(mode[1:], "rwxr-xr-x" if executable else "rw-r--r--", path)

        with tempfile.TemporaryDirectory() as tmp:
            self.assertEqual(run("dpkg-deb", "-x", str(self.deb), tmp).returncode, 0)
            self.assertEqual(run("dpkg-deb", "-e", str(self.deb), f"{tmp}/DEBIAN").returncode, 0)
            check = run("md5sum", "--check", "--strict", "DEBIAN/md5sums", cwd=tmp)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            self.assertEqual(len(check.stdout.splitlines()), len(files), "every file has its checksum")
            entry = Path(tmp) / "usr/share/applications" / f"{self.PROGRAM}.desktop"
            self.assertEqual(run("desktop-file-validate", str(entry)).returncode, 0)
            symbols = run("readelf", "-S", f"{tmp}/usr/bin/{self.PROGRAM}").stdout
            self.assertNotIn(".symtab", symbols, "the program is stripped")
            self.assertNotIn(".debug_info", symbols)

    def test_lintian_finds_no_error_or_warning(self):
        if not shutil.which("lintian"):
            self.fail("lintian is not installed (tools/setup.sh installs it)")
        result = run("lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", str(self.deb))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^[EW]: ")


if __name__ == "__main__":
    unittest.main()
