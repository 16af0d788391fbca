"""How the program ends when it is made to: by a signal, or killed midway through a download."""
import json
import os
import signal
import threading
import time
import unittest

from harness import Desktop, Site, visible_windows, wait_for, window_size, xdotool

PORT = 29741
NAME = "quab-test-endings"
IDENTIFIER = "com.quab.tendings"

# Starts one download of a body far larger than what is sent before the program is killed.
DOWNLOADING = """<!doctype html><body><script>
document.addEventListener('DOMContentLoaded', () => {
  pageBridge.invoke('download_file', { params: { url: location.origin + '/body', filename: 'big.bin' } })
    .then(() => {}, () => {});
});
</script></body>"""

BODY_SIZE = 64 << 20
SENT = 1 << 20


def bytes_on_disk(pid, directory):
    """Bytes in the files of directory: those with a name there, and those the process holds open."""
    files = {}
    paths = [os.path.join(directory, name) for name in os.listdir(directory)]
    fds = f"/proc/{pid}/fd"
    for fd in os.listdir(fds):
        try:
            if os.readlink(os.path.join(fds, fd)).startswith(directory + "/"):
                paths.append(os.path.join(fds, fd))
        except OSError:
            pass
    for path in paths:
        try:
            status = os.stat(path)
            files[(status.st_dev, status.st_ino)] = status.st_size
        except OSError:
            pass
    return sum(files.values())


class EndedBySignal(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.site = Site(PORT, {"/": "<!doctype html><title>ending</title><body>ending</body>"})
        self.addCleanup(self.site.close)
        self.addCleanup(self.desktop.close)

    def test_terminate_interrupt_and_hangup_save_the_window_state_and_exit_0(self):
        state_file = os.path.join(self.desktop.config, IDENTIFIER, ".window-state.json")
        for ending, size in [(signal.SIGTERM, (900, 600)), (signal.SIGINT, (910, 610)), (signal.SIGHUP, (920, 620))]:
            with self.subTest(signal=ending.name):
                program = self.desktop.start(NAME)
                windows = wait_for(lambda: visible_windows(program.pid))
                self.assertEqual(len(windows or []), 1)
                xdotool("windowsize", windows[0], str(size[0]), str(size[1]))
                self.assertTrue(wait_for(lambda: window_size(windows[0]) == size), window_size(windows[0]))
                time.sleep(0.2)  # the size reaches the window's own record after the X server has it
                program.send_signal(ending)
                self.assertEqual(program.wait(10), 0)
                with open(state_file) as f:
                    state = json.load(f)["quab"]
                self.assertEqual((state["width"], state["height"]), size)


class KilledMidway(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.release = threading.Event()
        self.addCleanup(self.release.set)

        def body(handler):
            handler.send_response(200)
            handler.send_header("Content-Type", "application/octet-stream")
            handler.send_header("Content-Length", str(BODY_SIZE))
            handler.end_headers()
            handler.wfile.write(b"x" * SENT)
            handler.wfile.flush()
            self.release.wait(30)  # the rest never comes

        self.site = Site(PORT, {"/": DOWNLOADING, "/body": body})
        self.addCleanup(self.site.close)
        self.addCleanup(self.desktop.close)

    def test_download_killed_midway_leaves_nothing_that_looks_complete(self):
        program = self.desktop.start(NAME)
        downloads = self.desktop.downloads
        self.assertTrue(wait_for(lambda: bytes_on_disk(program.pid, downloads) == SENT),
                        "the first part of the body was never written")
        program.send_signal(signal.SIGKILL)
        program.wait(10)
        left = [name for name in os.listdir(downloads) if not name.startswith(".")]
        self.assertEqual(left, [], "a truncated file stayed under a name that looks complete")


if __name__ == "__main__":
    unittest.main()
