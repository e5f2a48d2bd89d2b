#!/usr/bin/env python3
"""Time from the last key of a trigger to the snippet's text in the target, under Xvfb.

Starts its own Xvfb + openbox with a private HOME, the agent and, one after the other, the
targets: the Qt line edit, a GTK 3 entry, xterm (a program on its terminal writes the line it
receives) and "overlay": a trigger with two snippets typed into the Qt line edit, where the time
runs from Return in the overlay to the chosen text in the line edit. Each target stamps its
change with CLOCK_MONOTONIC, the clock of the key's time here, so the figures do not depend on
how often this script looks. Prints median, p95, min and max per target next to the fixed pauses
the agent took for that trigger.

    bench/agent/insertion_latency.py [--build build] [--runs 30] [--targets qt,gtk,xterm,overlay]
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from agent_session import Session, percentile, wait_for  # noqa: E402

TRIGGER = ":sig"
BODY = "Best regards, Ann"
PICK_TRIGGER = ":two"
PICK_BODIES = ("First of two", "Second of two")

SNIPPETS = [
    {"id": "BENCH-SIG", "placeholder": TRIGGER, "body": BODY},
    {"id": "BENCH-TWO-A", "placeholder": PICK_TRIGGER, "body": PICK_BODIES[0]},
    {"id": "BENCH-TWO-B", "placeholder": PICK_TRIGGER, "body": PICK_BODIES[1]},
]


RESTORED = "♻️ Clipboard buffer repared"


def restored(session):
    return session.log().count(RESTORED)


def wait_restored(session, before):
    # The next insertion starts with the clipboard put back.
    wait_for(lambda: restored(session) > before, 10, "the clipboard restored")


def single_snippet(session, target, runs):
    keys = session.keys
    samples = []
    for _ in range(runs):
        before = restored(session)
        keys.type(TRIGGER[:-1])
        target.wait_text(TRIGGER[:-1])
        t0 = keys.tap(TRIGGER[-1], pause=0)
        target.wait_text(BODY)
        samples.append((target.stamp_ns() - t0) / 1e6)
        wait_restored(session, before)
        target.clear(keys)
    return samples


def overlay_pick(session, target, runs):
    keys = session.keys
    samples = []
    for _ in range(runs):
        before = restored(session)
        keys.type(PICK_TRIGGER)
        wait_for(lambda: session.active_pid() == session.agent.pid, 10, "the overlay")
        time.sleep(0.15)  # the overlay's list takes the keys
        t0 = keys.tap("Return", pause=0)
        wait_for(lambda: target.text() in PICK_BODIES, 10, "the picked snippet")
        samples.append((target.stamp_ns() - t0) / 1e6)
        wait_restored(session, before)
        target.clear(keys)
    return samples


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--targets", default="qt,gtk,xterm,overlay")
    args = parser.parse_args()
    kinds = [k for k in args.targets.split(",") if k]

    results = {}
    with Session(args.build, SNIPPETS) as session:
        session.start_agent()
        # A text on the clipboard, so that every insertion has a content to put back.
        session.copy(b"before the benchmark")
        for kind in kinds:
            target = session.target("qt" if kind == "overlay" else kind)
            measure = overlay_pick if kind == "overlay" else single_snippet
            results[kind] = sorted(measure(session, target, args.runs))
            target.close()
        load = session.uptime()

    # The agent's own pauses for a single-snippet trigger: reactivation 50 ms, the paste step
    # 100 ms later, 5 ms after each erased character, 30 ms, 50 ms, then 20 ms between the four
    # paste key events. The text appears with the V press, before the last two pauses.
    pauses = 50 + 100 + 5 * len(TRIGGER) + 30 + 50 + 3 * 20
    before_paste = pauses - 2 * 20
    print(f"trigger {TRIGGER!r} (overlay: {PICK_TRIGGER!r}, Return), {args.runs} insertions each")
    print(f"fixed pauses, whole sequence   {pauses:7.1f} ms")
    print(f"fixed pauses, up to the V key  {before_paste:7.1f} ms")
    print(f"{'target':<10}{'median':>9}{'p95':>9}{'min':>9}{'max':>9}   target")
    for kind, samples in results.items():
        median = statistics.median(samples)
        p95 = percentile(samples, 0.95)
        if kind == "overlay":
            goal, met = "median <= 60 ms", median <= 60
        else:
            goal, met = "median <= 6, p95 <= 10 ms", median <= 6 and p95 <= 10
        print(f"{kind:<10}{median:9.1f}{p95:9.1f}{samples[0]:9.1f}{samples[-1]:9.1f}   "
              f"{goal}: {'met' if met else 'NOT met'}")
    print(f"load at the end: {load}")


if __name__ == "__main__":
    sys.exit(main())
