#!/usr/bin/env python3
"""Time from a quit request to the agent's process gone, under Xvfb.

Cases, each run --runs times:
  idle          SIGTERM to an agent with nothing pending;
  sync-sigterm  SIGTERM while a sync waits on a backend that takes the request and never answers;
  sync-menu     the tray menu's "Quit" clicked in that same state.
The sync cases sign in once through the editor's "Account and sync" tab (driven over AT-SPI),
with the backend stand-in (tools/backend_standin.py) and a gnome-keyring of their own: the
script runs itself again inside a private D-Bus session for that. The time runs from the signal
sent, or the start of the click's command, to the process reaped. Prints median, p95, min and
max per case.

    bench/agent/quit_latency.py [--build build] [--runs 10] [--cases idle,sync-sigterm,sync-menu]
"""
import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from agent_session import Session, percentile, wait_for  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STANDIN = os.path.join(ROOT, "tools", "backend_standin.py")
ATSPI = os.path.join(ROOT, "tests", "e2e", "atspi_act.py")
ANON_KEY = "bench-anon-key"
EMAIL, PASSWORD = "ann@example.com", "correct-horse-42"
MARKER = "MV_QUIT_BENCH_BUS"
CASES = ("idle", "sync-sigterm", "sync-menu")


class Standin:
    def __init__(self, session):
        self.process = session.start(["python3", STANDIN, "--anon-key", ANON_KEY], "standin.log")
        log = os.path.join(session.root, "standin.log")
        wait_for(lambda: open(log).readline().strip().isdigit(), 20, "the backend stand-in", 0.05)
        self.url = "http://127.0.0.1:" + open(log).readline().strip()

    def admin(self, path, body=None):
        data = json.dumps(body or {}).encode()
        request = urllib.request.Request(self.url + "/__admin/" + path, data=data,
                                         method="POST" if body is not None else "GET")
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read() or b"null")


class Quitting:
    """The session's agent and the ways to make it wait and to quit it."""

    def __init__(self, session):
        self.session = session
        self.standin = None
        self.tab_open = False

    def start_agent(self):
        """A new agent (its log starts afresh), once its start-up is over."""
        s = self.session
        s.agent = s.start([s.agent_path], "agent.log")
        s.agent_log = os.path.join(s.root, "agent.log")
        wait_for(lambda: "✅ Event tap starting" in s.log(), 30, "the agent", 0.01)
        self.tab_open = False

    def atspi(self, *arguments):
        argv = ["/usr/bin/python3", ATSPI, "morvantellix"] + list(arguments)
        wait_for(lambda: subprocess.run(argv, env=self.session.env,
                                        capture_output=True).returncode == 0,
                 30, " ".join(arguments), 0.2)

    def windows(self):
        out = self.session.run(["xdotool", "search", "--onlyvisible", "--class", "morvantellix"])
        found = {}
        for wid in out.split():
            shell = self.session.run(["xdotool", "getwindowgeometry", "--shell", wid])
            g = dict(line.split("=", 1) for line in shell.split() if "=" in line)
            if int(g.get("WIDTH", 0)) > 0:
                found[wid] = tuple(int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        return found

    def open_menu(self):
        """Clicks the status icon (the agent's smallest window); the menu's geometry."""
        for _ in range(3):
            before = {}
            wait_for(lambda: before.update(self.windows()) or before, 20, "the status icon", 0.2)
            x, y, w, h = min(before.values(), key=lambda g: g[2] * g[3])
            self.click(x + w // 2, y + h // 2)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                new = [g for wid, g in self.windows().items() if wid not in before]
                if new:
                    return new[0]
                time.sleep(0.1)
        raise SystemExit("the status menu did not open")

    def click(self, x, y):
        self.session.run(["xdotool", "mousemove", str(x), str(y), "sleep", "0.2", "click", "1"])

    def open_account_tab(self):
        x, y, w, _ = self.open_menu()
        self.click(x + w // 2, y + 12)  # "Editor"
        self.atspi("act", "page tab", "Account and sync")

    def prepare_sync(self):
        """Signed in, with a backend that never answers (from then on)."""
        s = self.session
        s.run(["sh", "-c", "printf %s bench | gnome-keyring-daemon --unlock "
               "--components=secrets >/dev/null"])
        s.start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                 "--height", "24", "--SetDockType", "true"], "trayer.log")
        self.standin = Standin(s)
        self.standin.admin("config", {"confirm_email": False})
        self.standin.admin("users", {"email": EMAIL, "password": PASSWORD})
        config = os.path.join(s.env["XDG_CONFIG_HOME"], "MorvantellixApp")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "settings.ini"), "w") as f:
            f.write(f"[General]\nbackendURL={self.standin.url}\nbackendAnonKey={ANON_KEY}\n")
        s.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.start_agent()
        self.open_account_tab()
        self.atspi("set-text", "text", "Email", EMAIL)
        self.atspi("set-text", "password text", "Password", PASSWORD)
        self.atspi("act", "push button", "Login")
        wait_for(lambda: "Successfully logged in user: " in s.log(), 60, "the sign-in", 0.05)
        self.tab_open = True
        self.standin.admin("config", {"delay": 3600})

    def sync_waiting(self):
        """Opens the tab (unless open) and presses Sync; returns once the backend holds the
        request."""
        self.standin.admin("clear_log", {})
        if not self.tab_open:
            self.open_account_tab()
            self.tab_open = True
        self.atspi("act", "push button", "Sync")
        wait_for(lambda: any(e["path"].startswith("/rest/v1/")
                             for e in self.standin.admin("log")), 30, "the sync's request", 0.02)

    def quit(self, how):
        """Sends the request; the seconds until the process is reaped."""
        agent = self.session.agent
        if how == "menu":
            x, y, w, h = self.open_menu()
            self.session.run(["xdotool", "mousemove", str(x + w // 2), str(y + h - 12)])
            time.sleep(0.2)  # the entry is highlighted under the pointer
            t0 = time.monotonic()
            self.session.run(["xdotool", "click", "1"])  # "Quit", the last entry
        else:
            t0 = time.monotonic()
            agent.send_signal(signal.SIGTERM)
        agent.wait(timeout=120)
        return time.monotonic() - t0


def report(name, samples):
    if not samples:
        return
    s = sorted(samples)
    print(f"{name:13} n={len(s):3}  median {statistics.median(s) * 1000:7.1f} ms  "
          f"p95 {percentile(s, 0.95) * 1000:7.1f} ms  min {s[0] * 1000:7.1f} ms  "
          f"max {s[-1] * 1000:7.1f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--cases", default=",".join(CASES))
    args = parser.parse_args()
    cases = [c for c in args.cases.split(",") if c]
    for c in cases:
        if c not in CASES:
            raise SystemExit(f"unknown case {c}")
    if any(c.startswith("sync") for c in cases) and MARKER not in os.environ:
        # A private session bus for the keyring and the AT-SPI bus.
        env = dict(os.environ, **{MARKER: "1"})
        os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv, env)

    with Session(args.build, []) as session:
        q = Quitting(session)
        if "idle" in cases:
            samples = []
            for _ in range(args.runs):
                q.start_agent()
                samples.append(q.quit("sigterm"))
            report("idle", samples)
        sync = [c for c in cases if c.startswith("sync")]
        if sync:
            q.prepare_sync()
            for case in sync:
                samples = []
                for _ in range(args.runs):
                    if session.agent.poll() is not None:
                        q.start_agent()
                    q.sync_waiting()
                    samples.append(q.quit("menu" if case == "sync-menu" else "sigterm"))
                report(case, samples)
        print(f"load: {session.uptime()}")


if __name__ == "__main__":
    main()
