"""Runs built deliverables as a user would: a private HOME, session bus and loopback site.

Fixture deliverables start on fixed loopback ports below the kernel's ephemeral range
(32768 and up), so no test's randomly chosen port can take them.
"""
import http.server
import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from Xlib import X, display, protocol

BINARIES = dict(item.split("=", 1) for item in os.environ.get("QUAB_BINARIES", "").split(",") if item)


def binary(name):
    path = BINARIES.get(name)
    if not path:
        raise RuntimeError(f"deliverable {name} was not built (QUAB_BINARIES)")
    return path


class Site:
    """A loopback HTTP site: pages by path (a text, or a function that answers the request handler),
    and a /report endpoint that collects JSON posts."""

    def __init__(self, port, pages=None):
        self.pages = dict(pages or {})
        self.reports = queue.Queue()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                page = site.pages.get(self.path.split("?")[0])
                if page is None:
                    self.send_error(404)
                    return
                if callable(page):  # answers the request itself
                    page(self)
                    return
                body = page.encode() if isinstance(page, str) else page
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", 0))
                site.reports.put(json.loads(self.rfile.read(length) or b"null"))
                self.send_response(204)
                self.end_headers()

        http.server.ThreadingHTTPServer.allow_reuse_address = True
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def report(self, timeout=20):
        return self.reports.get(timeout=timeout)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Desktop:
    """A user's session: temporary HOME with XDG directories, and a private session bus."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="quab-home-")
        self.config = os.path.join(self.home, ".config")
        self.downloads = os.path.join(self.home, "Downloads")
        runtime = os.path.join(self.home, "runtime")
        for d in (self.config, self.downloads, runtime):
            os.makedirs(d, mode=0o700)
        with open(os.path.join(self.config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus_address = self.bus.stdout.readline().strip()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": runtime,
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "DISPLAY": os.environ.get("DISPLAY", ""),
            "XAUTHORITY": os.environ.get("XAUTHORITY", ""),
            "NO_AT_BRIDGE": "1",
            "LANG": "C.UTF-8",
        }
        self.programs = []

    def start(self, name, extra_env=None, unset=(), link=None):
        """Starts the deliverable; with link, through a symbolic link of that name in HOME."""
        env = dict(self.env, **(extra_env or {}))
        for key in unset:
            env.pop(key, None)
        path = binary(name)
        if link:
            path = os.path.join(self.home, link)
            os.symlink(binary(name), path)
        program = subprocess.Popen([path], env=env, cwd=self.home, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.programs.append(program)
        return program

    def run(self, name, timeout=30, **kwargs):
        program = self.start(name, **kwargs)
        out, err = program.communicate(timeout=timeout)
        return program.returncode, out, err

    def close(self):
        for program in self.programs:
            if program.poll() is None:
                program.send_signal(signal.SIGTERM)
                try:
                    program.wait(5)
                except subprocess.TimeoutExpired:
                    program.kill()
                    program.wait()
            for stream in (program.stdout, program.stderr):
                if stream:
                    stream.close()
        self.bus.terminate()
        self.bus.wait()
        self.bus.stdout.close()
        shutil.rmtree(self.home, ignore_errors=True)


def close_by_window_manager(window):
    """Asks the window to close the way a window manager does: WM_DELETE_WINDOW."""
    x = display.Display()
    try:
        target = x.create_resource_object("window", int(window))
        event = protocol.event.ClientMessage(
            window=target, client_type=x.intern_atom("WM_PROTOCOLS"),
            data=(32, [x.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        target.send_event(event, event_mask=X.NoEventMask)
        x.sync()  # a flush alone can leave the request unsent when the connection closes
    finally:
        x.close()


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def wait_for(predicate, timeout=20, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return None


def visible_windows(pid):
    """X window ids of the program's visible top-level windows."""
    found = xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", "")
    # The search also answers with windows that carry no pid at all.
    return [w for w in (found.split() if found else []) if xdotool("getwindowpid", w) == str(pid)]


def window_name(window):
    return xdotool("getwindowname", window)


def window_size(window):
    out = xdotool("getwindowgeometry", "--shell", window) or ""
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))
