"""A private X session with the built agent and the insertion targets, for the agent's benchmark
and soak scripts (not a test: nothing here asserts).

Session: its own Xvfb + openbox, HOME and XDG folders, snippets added through the core's C
interface, the agent, and one target window at a time:
  qt     the Qt line edit (tests/support/qt_target),
  gtk    a GTK 3 entry (tests/support/gtk_target),
  xterm  xterm running tests/support/tty_target, which writes the line it receives.
Each target writes the CLOCK_MONOTONIC time of each change and its text to a file (one write, on
/dev/shm when there is one): a figure is the change's own time minus the key's, whatever the
polling, and no disk write of the target's stands in the way of its next key.
"""
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TARGETS = ("qt", "gtk", "xterm")


def wait_for(condition, timeout, what, poll=0.001):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(poll)
    raise SystemExit(f"timed out waiting for {what}")


def read_file(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except FileNotFoundError:
        return b"" if "b" in mode else ""


# Characters the keys below can type, by their X keysym names (US layout).
_KEYSYMS = {" ": ("space", False), ":": ("colon", True), ".": ("period", False),
            ",": ("comma", False), "-": ("minus", False)}


class Keys:
    """Synthetic keys through XTest in this process, so the time of a key is known exactly."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise SystemExit("cannot open the display")
        self.codes = {}

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None

    def code(self, name):
        if name not in self.codes:
            self.codes[name] = self.x.XKeysymToKeycode(self.dpy,
                                                       self.x.XStringToKeysym(name.encode()))
        return self.codes[name]

    def press(self, name, down):
        self.xtst.XTestFakeKeyEvent(self.dpy, self.code(name), 1 if down else 0, 0)
        self.x.XSync(self.dpy, 0)

    def tap(self, name, modifiers=(), pause=0.015):
        """A key with modifiers held; returns the CLOCK_MONOTONIC time of its press in ns."""
        for m in modifiers:
            self.press(m, True)
        t0 = time.monotonic_ns()
        self.press(name, True)
        self.press(name, False)
        for m in reversed(modifiers):
            self.press(m, False)
        if pause:
            time.sleep(pause)
        return t0

    def char(self, c, pause=0.015):
        if c in _KEYSYMS:
            name, shifted = _KEYSYMS[c]
        elif c.isalpha() and c.isascii():
            name, shifted = c.lower(), c.isupper()
        elif c.isdigit():
            name, shifted = c, False
        else:
            raise ValueError(f"no key for {c!r}")
        return self.tap(name, ("Shift_L",) if shifted else (), pause)

    def type(self, text, pause=0.015):
        """Types `text`; returns the press time of its last key."""
        t0 = 0
        for c in text:
            t0 = self.char(c, pause)
        return t0


class Target:
    """One target window: its text and the time of its last change."""

    def __init__(self, session, kind):
        self.kind = kind
        self.session = session
        root = session.root
        self.stamp_file = os.path.join(root, f"{kind}.stamp")
        ready = os.path.join(root, f"{kind}.ready")
        support = os.path.join(session.build, "tests", "support")
        files = ["--ready", ready, "--stamp", self.stamp_file]
        if kind == "qt":
            argv = [os.path.join(support, "qt_target")] + files
        elif kind == "gtk":
            argv = [os.path.join(support, "gtk_target")] + files
        elif kind == "xterm":
            argv = ["xterm", "-e", os.path.join(support, "tty_target")] + files
        else:
            raise SystemExit(f"unknown target {kind}")
        self.process = session.start(argv, f"{kind}.log")
        wait_for(lambda: os.path.exists(ready), 30, f"the {kind} target")
        # The window has the keyboard: a key typed now reaches it.
        wait_for(lambda: session.active_pid() == self.process.pid or kind == "xterm", 30,
                 f"the {kind} target's focus")
        time.sleep(0.2)

    def _read(self):
        stamp, _, text = read_file(self.stamp_file).partition("\n")
        return (int(stamp) if stamp else 0), text

    def text(self):
        return self._read()[1]

    def stamp_ns(self):
        """The time of the last change."""
        return self._read()[0]

    def wait_text(self, expected, timeout=10, poll=0.001):
        wait_for(lambda: self.text() == expected, timeout,
                 f"{expected!r} in the {self.kind} target (it has {self.text()!r})", poll)

    def clear(self, keys):
        if self.kind == "xterm":
            keys.tap("u", ("Control_L",))
        else:
            keys.tap("a", ("Control_L",))
            keys.tap("BackSpace")
        self.wait_text("")

    def close(self):
        self.session.stop(self.process)


class Session:
    def __init__(self, build, snippets, keep=False):
        """snippets: dicts with id, placeholder, body and optionally shown_ts. keep: leave the
        session's folder (logs, the agent's database) in place at the end."""
        self.build = os.path.abspath(build)
        self.keep = keep
        self.agent_path = os.path.join(self.build, "app", "morvantellix")
        core_path = os.path.join(self.build, "src", "libmorvantellix_core.so")
        for path in (self.agent_path, core_path):
            if not os.path.exists(path):
                raise SystemExit(f"missing {path}: build the project first")
        self.root = tempfile.mkdtemp(prefix="agent-bench-",
                                     dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
        home = os.path.join(self.root, "home")
        self.env = dict(os.environ)
        self.env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "QT_QPA_PLATFORM": "xcb",
            "GDK_BACKEND": "x11",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        data = os.path.join(self.env["XDG_DATA_HOME"], "MorvantellixApp")
        os.makedirs(data)
        self.processes = []
        self.agent = None
        self.keys = None
        self._add_snippets(core_path, os.path.join(data, "templates.db"), snippets)

    def _add_snippets(self, core_path, db, snippets):
        core = ctypes.CDLL(core_path)
        core.create_app_state.restype = ctypes.c_void_p
        core.create_app_state.argtypes = [ctypes.c_char_p]
        core.save_template_db.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        core.save_template_db.restype = ctypes.c_bool
        core.free_core_handle.argtypes = [ctypes.c_void_p]
        # The core prints each saved record on standard output: not among the figures.
        sys.stdout.flush()
        saved_stdout = os.dup(1)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.close(devnull)
        handle = core.create_app_state(db.encode())
        try:
            if not handle:
                raise SystemExit("cannot open the snippet store")
            for s in snippets:
                row = {"id": s["id"], "user_id": "", "group_name": "", "name": s["id"],
                       "placeholder": s["placeholder"], "prefix": "", "description": "",
                       "body": s["body"], "doc": "", "is_user": True, "created_at": 0,
                       "shown_ts": s.get("shown_ts", 0), "metadata": ""}
                if not core.save_template_db(handle, json.dumps(row).encode()):
                    raise SystemExit("cannot add a snippet")
        finally:
            if handle:
                core.free_core_handle(handle)
            os.dup2(saved_stdout, 1)
            os.close(saved_stdout)

    def start(self, argv, log):
        p = subprocess.Popen(argv, env=self.env, stdout=open(os.path.join(self.root, log), "w"),
                             stderr=subprocess.STDOUT)
        self.processes.append(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def __enter__(self):
        # The server picks a free display number itself and writes it to the pipe: two sessions
        # started at once never end up on one server.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "1280x800x24", "-nolisten", "tcp"], env=self.env,
                                stdout=open(os.path.join(self.root, "xvfb.log"), "w"),
                                stderr=subprocess.STDOUT, pass_fds=(write_end,))
        self.processes.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise SystemExit("Xvfb did not start")
        self.display = f":{number}"
        self.env["DISPLAY"] = self.display
        wait_for(lambda: subprocess.run(["xdpyinfo"], env=self.env,
                                        capture_output=True).returncode == 0, 20, "Xvfb", 0.05)
        self.start(["openbox", "--sm-disable"], "openbox.log")
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), 20, "openbox", 0.05)
        time.sleep(0.3)  # openbox maps windows reliably a moment after it says it is there
        self.keys = Keys(self.display)
        return self

    def start_agent(self):
        self.agent_log = os.path.join(self.root, "agent.log")
        self.agent = self.start([self.agent_path], "agent.log")
        wait_for(lambda: "✅ Getting new placeholders" in self.log(), 30, "the agent", 0.01)
        wait_for(lambda: "✅ Event tap starting" in self.log(), 30, "the agent's key tap", 0.01)

    def log(self):
        return read_file(self.agent_log)

    def run(self, argv, input=None):
        result = subprocess.run(argv, env=self.env, input=input, capture_output=True, timeout=30)
        return result.stdout.decode("utf-8", "replace")

    def active_pid(self):
        out = self.run(["xdotool", "getactivewindow", "getwindowpid"]).strip()
        return int(out) if out.isdigit() else 0

    def target(self, kind):
        return Target(self, kind)

    def copy(self, data, mime="UTF8_STRING"):
        """Puts `data` on the clipboard from an xclip owner (which stays until replaced)."""
        p = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", mime, "-i"], env=self.env,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        p.stdin.write(data)
        p.stdin.close()
        p.wait(timeout=10)
        # xclip returns as it forks its owner, which may take the clipboard only a moment later
        # (under load, after a trigger typed next): wait until the clipboard gives the data.
        wait_for(lambda: self.paste(mime) == data, 10, "xclip to own the clipboard", 0.005)

    def paste(self, mime="UTF8_STRING"):
        result = subprocess.run(["xclip", "-selection", "clipboard", "-t", mime, "-o"],
                                env=self.env, capture_output=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def uptime(self):
        return subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()

    def __exit__(self, *exc):
        if self.keys:
            self.keys.close()
        if self.agent and self.agent.poll() is None:
            self.agent.send_signal(signal.SIGTERM)
            try:
                self.agent.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        for p in reversed(self.processes):
            self.stop(p)
        # xclip owners left behind end with the X server.
        if self.keep:
            print(f"session folder kept: {self.root}", file=sys.stderr)
        else:
            shutil.rmtree(self.root, ignore_errors=True)
        return False


def percentile(sorted_samples, q):
    return sorted_samples[min(len(sorted_samples) - 1,
                              int(round(q * (len(sorted_samples) - 1))))]
