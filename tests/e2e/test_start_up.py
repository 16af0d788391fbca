"""Start-up goes on whatever the user's configuration directory holds: a damaged window-state file,
something else at its path, a dangling link at the data directory."""
import json
import os
import unittest

from harness import Desktop, Site, close_by_window_manager, visible_windows, wait_for

NAME = "quab-test-start-up"
IDENTIFIER = "com.quab.tstartup"
PRODUCT = "startup"
PAGE = "<!doctype html><title>start-up</title><body>start-up</body>"


def write(path, content):
    with open(path, "wb") as f:
        f.write(content)


# What may be at the window-state path; each is made at that path.
DAMAGED_STATES = [
    ("wrong types", lambda p: write(p, b'{"quab": {"maximized": 1, "decorated": "yes", "width": "900"}}')),
    ("entry not an object", lambda p: write(p, b'{"quab": [1, 2]}')),
    ("number out of range", lambda p: write(p, b'{"quab": {"width": 1e300, "height": -99999999999}}')),
    ("binary junk", lambda p: write(p, bytes(range(256)) * 64)),
    ("deep nesting", lambda p: write(p, b'{"quab": ' + b"[" * 200000 + b"]" * 200000 + b"}")),
    ("a directory", os.mkdir),
    ("a FIFO", os.mkfifo),
    ("a dangling link", lambda p: os.symlink("/nonexistent/state.json", p)),
]


class StartUp(unittest.TestCase):
    def setUp(self):
        self.site = Site(29761, {"/": PAGE})
        self.addCleanup(self.site.close)

    def desktop(self):
        desktop = Desktop()
        self.addCleanup(desktop.close)
        return desktop

    def start_shown(self, desktop):
        program = desktop.start(NAME)
        windows = wait_for(lambda: visible_windows(program.pid), timeout=30)
        self.assertIsNone(program.poll(), program.poll() is not None and program.communicate()[1])
        self.assertEqual(len(windows or []), 1)
        return program, windows[0]

    def test_any_entry_at_the_window_state_path_leaves_start_up_going(self):
        for name, make in DAMAGED_STATES:
            with self.subTest(name):
                desktop = self.desktop()
                state_dir = os.path.join(desktop.config, IDENTIFIER)
                os.makedirs(state_dir)
                path = os.path.join(state_dir, ".window-state.json")
                make(path)
                program, window = self.start_shown(desktop)

                # Closing the last window saves: a file (or link) at the path is replaced by a sound one.
                close_by_window_manager(window)
                self.assertEqual(program.wait(15), 0)
                _, err = program.communicate()
                self.assertNotIn("terminate", err)
                if name == "a directory":
                    self.assertTrue(os.path.isdir(path))
                    continue
                with open(path) as f:
                    states = json.load(f)
                self.assertEqual((states["quab"]["width"], states["quab"]["height"]), (1200, 780))
                self.assertIs(states["quab"]["maximized"], False)
                self.assertIs(states["quab"]["decorated"], True)
                self.assertEqual(sorted(os.listdir(state_dir)), [".window-state.json"], "a temporary was left")

    def test_a_dangling_link_at_the_data_directory_is_used_unchanged(self):
        desktop = self.desktop()
        data_dir = os.path.join(desktop.config, PRODUCT)
        os.symlink(os.path.join(desktop.home, "gone"), data_dir)
        program, _ = self.start_shown(desktop)
        self.assertEqual(os.readlink(data_dir), os.path.join(desktop.home, "gone"))


if __name__ == "__main__":
    unittest.main()
