#!/usr/bin/env python3
"""Time from the last key of a trigger to the snippet's text in a Qt line edit, under Xvfb.

Starts its own Xvfb + openbox with a private HOME, the qt_target test program and the agent,
adds one snippet through the core's C interface, then types the trigger N times and prints the
median and 95th percentile next to the fixed pauses the agent takes for that trigger.

    bench/agent/insertion_latency.py [--build build] [--runs 30]
"""
import argparse
import ctypes
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TRIGGER = ":sig"
BODY = "Best regards, Ann"


def wait_for(condition, timeout, what, poll=0.005):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(poll)
    raise SystemExit(f"timed out waiting for {what}")


def free_display():
    for n in range(140, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise SystemExit("no free display number")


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
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise SystemExit("cannot open the display")

    def code(self, name):
        return self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode()))

    def press(self, name, down):
        self.xtst.XTestFakeKeyEvent(self.dpy, self.code(name), 1 if down else 0, 0)
        self.x.XSync(self.dpy, 0)

    def tap(self, name, modifiers=()):
        for m in modifiers:
            self.press(m, True)
        self.press(name, True)
        self.press(name, False)
        for m in reversed(modifiers):
            self.press(m, False)
        time.sleep(0.015)


def type_trigger_but_last(keys):
    keys.tap("colon", ("Shift_L",))
    keys.tap("s")
    keys.tap("i")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=30)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    agent_path = os.path.join(build, "app", "morvantellix")
    target_path = os.path.join(build, "tests", "support", "qt_target")
    core_path = os.path.join(build, "src", "libmorvantellix_core.so")
    for path in (agent_path, target_path, core_path):
        if not os.path.exists(path):
            raise SystemExit(f"missing {path}: build the project first")

    root = tempfile.mkdtemp(prefix="insertion-latency-")
    home = os.path.join(root, "home")
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
        "QT_QPA_PLATFORM": "xcb",
    })
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    data = os.path.join(env["XDG_DATA_HOME"], "MorvantellixApp")
    os.makedirs(data)
    processes = []

    def start(argv, log):
        p = subprocess.Popen(argv, env=env, stdout=open(os.path.join(root, log), "w"),
                             stderr=subprocess.STDOUT)
        processes.append(p)
        return p

    try:
        # The snippet, through the core's C interface.
        core = ctypes.CDLL(core_path)
        core.create_app_state.restype = ctypes.c_void_p
        core.create_app_state.argtypes = [ctypes.c_char_p]
        core.save_template_db.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        core.save_template_db.restype = ctypes.c_bool
        core.free_core_handle.argtypes = [ctypes.c_void_p]
        handle = core.create_app_state(os.path.join(data, "templates.db").encode())
        snippet = {"id": "BENCH-SIG", "user_id": "", "group_name": "", "name": "Signature",
                   "placeholder": TRIGGER, "prefix": "", "description": "", "body": BODY,
                   "doc": "", "is_user": True, "created_at": 0, "shown_ts": 0, "metadata": ""}
        if not handle or not core.save_template_db(handle, json.dumps(snippet).encode()):
            raise SystemExit("cannot add the snippet")
        core.free_core_handle(handle)

        n = free_display()
        display = f":{n}"
        env["DISPLAY"] = display
        start(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"], "xvfb.log")
        wait_for(lambda: subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode
                 == 0, 10, "Xvfb")
        start(["openbox"], "openbox.log")
        time.sleep(0.3)
        text_file = os.path.join(root, "text.txt")
        ready_file = os.path.join(root, "ready")
        start([target_path, "--output", text_file, "--ready", ready_file], "qt_target.log")
        wait_for(lambda: os.path.exists(ready_file), 20, "qt_target")
        agent_log = os.path.join(root, "agent.log")
        agent = start([agent_path], "agent.log")
        wait_for(lambda: "✅ Getting new placeholders" in open(agent_log).read(), 30, "the agent")

        def text():
            try:
                with open(text_file) as f:
                    return f.read()
            except FileNotFoundError:
                return ""

        keys = Keys(display)
        samples = []
        for _ in range(args.runs):
            type_trigger_but_last(keys)
            wait_for(lambda: text() == ":si", 10, "the typed keys")
            t0 = time.monotonic()
            keys.press("g", True)
            keys.press("g", False)
            wait_for(lambda: text() == BODY, 10, "the snippet", poll=0.0005)
            samples.append((time.monotonic() - t0) * 1000.0)
            time.sleep(0.4)  # the clipboard is restored 0.2 s after the paste
            keys.tap("a", ("Control_L",))
            keys.tap("BackSpace")
            wait_for(lambda: text() == "", 10, "an empty line edit")

        agent.send_signal(signal.SIGTERM)
        agent.wait(timeout=10)

        # The agent's own pauses for this trigger: reactivation 50 ms, the paste step 100 ms
        # later, 5 ms after each erased character, 30 ms, 50 ms, then 20 ms between the four
        # paste key events. The text appears with the V press, before the last two pauses.
        characters = len(TRIGGER)
        pauses = 50 + 100 + 5 * characters + 30 + 50 + 3 * 20
        before_paste = pauses - 2 * 20
        samples.sort()
        median = statistics.median(samples)
        p95 = samples[min(len(samples) - 1, int(round(0.95 * (len(samples) - 1))))]
        print(f"trigger {TRIGGER!r}: {len(samples)} insertions")
        print(f"fixed pauses, whole sequence   {pauses:7.1f} ms")
        print(f"fixed pauses, up to the V key  {before_paste:7.1f} ms")
        print(f"median                         {median:7.1f} ms  "
              f"(pauses up to the V key + {median - before_paste:.1f} ms)")
        print(f"p95                            {p95:7.1f} ms  "
              f"(pauses up to the V key + {p95 - before_paste:.1f} ms)")
        print(f"min / max                      {samples[0]:7.1f} / {samples[-1]:.1f} ms")
        for label, limit in (("the whole sequence's pauses", pauses),
                             ("the pauses up to the V key", before_paste)):
            verdict = "met" if median <= limit + 15 else "NOT met"
            print(f"target: median within {label} + 15 ms ({limit + 15} ms): {verdict}")
    finally:
        for p in reversed(processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
