#!/usr/bin/env python3
"""Copy to recorded under Xvfb: the watcher as built, side by side with the 500 ms poll alone.

Starts its own Xvfb + openbox with a private HOME and a Qt window with an icon in front (the
test target), then runs bench/clipboard/copy_latency once per mode: 40 copies at random moments
(median, p95 and max from the copy to the watcher's callback after the record is stored) and a
burst of 50 copies 20 ms apart (how many are recorded, in order). Then the same as a user sees
it, with the built agent: copies made in a running application (clip_copier) and with a new
xclip each time, timed from the copy (from xclip's start) until the row is in templates.db
(--agent-build names another build to compare, e.g. one from before a change).
Targets: median <= 20 ms, p95 <= 40 ms, the whole burst in order.

    bench/clipboard/copy_latency.py [--build build] [--copies 40] [--agent-build DIR]
"""
import argparse
import os
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

from idle_cpu import free_display, recorded, wait_for


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p * (len(values) - 1) + 0.5))]


def agent_latency(agent_path, copier_path, env, home, log_path, copies):
    """Copies while the agent runs, in a running application (clip_copier) and with a new xclip
    each time; for each way, the times from the copy to its row."""
    with open(log_path, "w") as log:
        agent = subprocess.Popen([agent_path], env=env, stdout=log, stderr=subprocess.STDOUT)
    copier = subprocess.Popen([copier_path, "-"], env=env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              bufsize=1)
    try:
        def agent_log():
            with open(log_path, errors="replace") as f:
                return f.read()

        wait_for(lambda: "✅ Getting new placeholders: " in agent_log(), 30, "the agent's start")
        db = os.path.join(home, ".local/share/MorvantellixApp/templates.db")

        def xclip(text):
            subprocess.Popen(["xclip", "-selection", "clipboard"], stdin=subprocess.PIPE, env=env,
                             stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL).communicate(text.encode(), timeout=10)

        def in_application(text):
            copier.stdin.write(text + "\n")
            copier.stdin.flush()
            copier.stdout.readline()  # "copied"

        def copy_recorded():
            xclip("agent warm-up")
            return recorded(db, "agent warm-up")

        wait_for(copy_recorded, 30, "the agent's watcher to record a copy", poll=0.2)
        conn = sqlite3.connect(db, timeout=5)
        rng = random.Random(7)
        results = {}
        for way, copy in (("copy in a running application", in_application),
                          ("copy with a new xclip", xclip)):
            latencies = []
            for i in range(copies):
                time.sleep(rng.uniform(0.05, 0.55))
                text = f"{way} {i}"
                start = time.monotonic()
                copy(text)
                deadline = start + 5
                while time.monotonic() < deadline:
                    try:
                        if conn.execute("SELECT 1 FROM clipboard_history WHERE text = ?",
                                        (text,)).fetchone():
                            latencies.append((time.monotonic() - start) * 1000)
                            break
                    except sqlite3.Error:
                        pass
                    time.sleep(0.001)
            results[way] = latencies
        conn.close()
        return results
    finally:
        for process in (copier, agent):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--copies", type=int, default=40, help="copies timed per mode")
    parser.add_argument("--agent-build", action="append", default=[],
                        help="another build whose agent is timed too (may be repeated)")
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench", "clipboard", "copy_latency")
    target = os.path.join(args.build, "tests", "support", "qt_target")
    copier = os.path.join(args.build, "tests", "clipboard_ui", "clip_copier")
    for path in (bench, target, copier):
        if not os.access(path, os.X_OK):
            raise SystemExit(f"no {path}: build copy_latency, qt_target and clip_copier first")

    root = tempfile.mkdtemp(prefix="mv-copy-latency-")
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
    try:
        started.append(subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1280x800x24",
                                         "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{display}"), 10, "Xvfb")
        started.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
        # openbox announces itself a moment before it maps windows reliably.
        wait_for(lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                        capture_output=True, text=True).stdout.count("window id")
                 > 0, 10, "openbox")
        time.sleep(0.3)
        ready = os.path.join(root, "target.ready")
        started.append(subprocess.Popen([target, "--output", os.path.join(root, "target.txt"),
                                         "--ready", ready, "--name", "BenchTarget"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        try:
            wait_for(lambda: os.path.exists(ready), 5, "the target window")
        except SystemExit:  # left unmapped by a window manager that was not ready: map it again
            subprocess.run(["xdotool", "search", "--class", "BenchTarget", "windowmap", "%@"],
                           env=env, capture_output=True)
            wait_for(lambda: os.path.exists(ready), 30, "the target window")
        for mode in ([], ["--poll"]):
            result = subprocess.run([bench, "--copies", str(args.copies)] + mode, env=env,
                                    capture_output=True, text=True, timeout=600)
            sys.stdout.write(result.stdout)
            sys.stderr.write(result.stderr)
            print()
            if result.returncode != 0:
                return result.returncode
        for build in [args.build] + args.agent_build:
            agent_path = os.path.join(build, "app", "morvantellix")
            agent_home = os.path.join(root, f"agent-home-{len(os.listdir(root))}")
            os.makedirs(agent_home)
            agent_env = dict(env, HOME=agent_home,
                             XDG_CONFIG_HOME=os.path.join(agent_home, ".config"),
                             XDG_DATA_HOME=os.path.join(agent_home, ".local/share"),
                             XDG_CACHE_HOME=os.path.join(agent_home, ".cache"))
            results = agent_latency(agent_path, copier, agent_env, agent_home,
                                    os.path.join(root, "agent.log"), args.copies)
            print(f"agent:             {agent_path}")
            for way, latencies in results.items():
                if latencies:
                    print(f"{way} to its row: median {statistics.median(latencies):.1f} ms, "
                          f"p95 {percentile(latencies, 0.95):.1f} ms, max {max(latencies):.1f} "
                          f"ms ({len(latencies)} of {args.copies} copies)")
            print()
        return 0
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
