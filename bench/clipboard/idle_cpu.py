#!/usr/bin/env python3
"""CPU the agent uses while idle with its clipboard watcher running, under Xvfb.

Starts its own Xvfb + openbox with a private HOME and the built agent, checks that the watcher
records a copied text, then lets the agent sit idle and reads its user and system time from
/proc/<pid>/stat before and after. Prints the share of one CPU core (target: under 0.1 %) and the
agent's resident memory at the end (VmRSS of /proc/<pid>/status).

    bench/clipboard/idle_cpu.py [--build build] [--seconds 60]
"""
import argparse
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time


def wait_for(condition, timeout, what, poll=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(poll)
    raise SystemExit(f"timed out waiting for {what}")


def free_display():
    for n in range(200, 260):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise SystemExit("no free display number")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # Fields 14 and 15 of the line (utime, stime); the split starts at field 3.
    return int(fields[11]) + int(fields[12])


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def recorded(db, text):
    if not os.path.exists(db):
        return False
    try:
        with sqlite3.connect(db, timeout=5) as conn:
            return conn.execute("SELECT count(*) FROM clipboard_history WHERE text = ?",
                                (text,)).fetchone()[0] > 0
    except sqlite3.Error:
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder with app/morvantellix")
    parser.add_argument("--seconds", type=float, default=60.0, help="length of the idle window")
    args = parser.parse_args()
    agent_path = os.path.join(args.build, "app", "morvantellix")
    if not os.access(agent_path, os.X_OK):
        raise SystemExit(f"no agent at {agent_path}: build the target morvantellix first")

    root = tempfile.mkdtemp(prefix="mv-idle-cpu-")
    home = os.path.join(root, "home")
    os.makedirs(home)
    display = free_display()
    env = dict(os.environ, DISPLAY=f":{display}", HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_RUNTIME_DIR=root)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("QT_QPA_PLATFORM", None)
    started = []
    log_path = os.path.join(root, "agent.log")
    try:
        server = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1280x800x24",
                                   "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        started.append(server)
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{display}"), 10, "Xvfb")
        started.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
        with open(log_path, "w") as log:
            agent = subprocess.Popen([agent_path], env=env, stdout=log, stderr=subprocess.STDOUT)
        started.append(agent)

        def agent_log():
            with open(log_path, errors="replace") as f:
                return f.read()

        wait_for(lambda: "✅ Getting new placeholders: " in agent_log(), 30, "the agent's start")
        db = os.path.join(home, ".local/share/MorvantellixApp/templates.db")

        # The watcher takes its first count on its own thread: copy until a copy is recorded.
        def copy_recorded():
            subprocess.run(["xclip", "-selection", "clipboard"], input=b"idle check", env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
            return recorded(db, "idle check")

        wait_for(copy_recorded, 30, "the watcher to record a copy", poll=0.2)
        time.sleep(2)  # let the copy's work settle before the idle window

        tick = os.sysconf("SC_CLK_TCK")
        before, t0 = cpu_ticks(agent.pid), time.monotonic()
        time.sleep(args.seconds)
        after, t1 = cpu_ticks(agent.pid), time.monotonic()
        if agent.poll() is not None:
            raise SystemExit("the agent ended during the measurement")
        cpu_seconds = (after - before) / tick
        share = 100.0 * cpu_seconds / (t1 - t0)
        print(f"idle window:  {t1 - t0:.1f} s")
        print(f"agent CPU:    {cpu_seconds:.3f} s ({after - before} ticks of 1/{tick} s)")
        print(f"idle CPU:     {share:.3f} % of one core (target < 0.1 %)")
        print(f"agent RSS:    {resident_kb(agent.pid) / 1024:.1f} MB")
        return 0 if share < 0.1 else 1
    finally:
        for process in reversed(started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
