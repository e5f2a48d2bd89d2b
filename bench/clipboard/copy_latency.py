#!/usr/bin/env python3
"""Copy to recorded under Xvfb: the watcher as built, side by side with the 500 ms poll alone.

Starts its own Xvfb + openbox with a private HOME and a Qt window with an icon in front (the
test target), then runs bench/clipboard/copy_latency once per mode: 40 copies at random moments
(median, p95 and max from the copy to the watcher's callback after the record is stored) and a
burst of 50 copies 20 ms apart (how many are recorded, in order). Targets: median <= 20 ms,
p95 <= 40 ms, the whole burst in order.

    bench/clipboard/copy_latency.py [--build build] [--copies 40]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from idle_cpu import free_display, wait_for


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--copies", type=int, default=40, help="copies timed per mode")
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench", "clipboard", "copy_latency")
    target = os.path.join(args.build, "tests", "support", "qt_target")
    for path in (bench, target):
        if not os.access(path, os.X_OK):
            raise SystemExit(f"no {path}: build the targets copy_latency and qt_target first")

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
        ready = os.path.join(root, "target.ready")
        started.append(subprocess.Popen([target, "--output", os.path.join(root, "target.txt"),
                                         "--ready", ready, "--name", "BenchTarget"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: os.path.exists(ready), 30, "the target window")
        for mode in ([], ["--poll"]):
            result = subprocess.run([bench, "--copies", str(args.copies)] + mode, env=env,
                                    capture_output=True, text=True, timeout=600)
            sys.stdout.write(result.stdout)
            sys.stderr.write(result.stderr)
            print()
            if result.returncode != 0:
                return result.returncode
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
