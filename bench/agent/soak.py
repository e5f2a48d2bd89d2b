#!/usr/bin/env python3
"""Soak run of the insertion under Xvfb (not part of CI): many expansions in a row per target.

For each target (the Qt line edit, a GTK 3 entry, xterm; see agent_session.py):
  back-to-back  COUNT expansions one after the other, each typed as "<n> :sig" after what the
                line already holds. Before each one the clipboard gets a fresh content from
                xclip, a text and an image/png in turn; once the agent says it put the clipboard
                back, the content must be the same, byte for byte. The line must hold exactly
                what was typed with every trigger replaced: no character lost, doubled or moved.
  typing        TYPING_COUNT expansions typed at 15 keys a second, trigger and the keys after
                it alike ("<n> :sig next"), the keys after the trigger following it at once; the
                line must end as "<n> Best regards, Ann next".
Prints the counts of good and bad results per target and phase, and the first bad ones.

    bench/agent/soak.py [--build build] [--count 1000] [--typing-count 1000]
                        [--targets qt,gtk,xterm] [--keep]
"""
import argparse
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from agent_session import Session, wait_for  # noqa: E402

TRIGGER = ":sig"
BODY = "Best regards, Ann"
RESTORED = "♻️ Clipboard buffer repared"
LINE_LIMIT = 12  # expansions on one line before it is cleared
KEY_PAUSE_FAST = 0.008  # a fast typist's burst for the back-to-back phase
KEY_PAUSE_15 = 1 / 15  # 15 keys a second


class Tally:
    def __init__(self):
        self.good = 0
        self.bad = []

    def add(self, ok, what):
        if ok:
            self.good += 1
        else:
            self.bad.append(what)

    def line(self, name):
        first = "; ".join(self.bad[:3])
        return f"{name:<28} {self.good:5d} good, {len(self.bad):4d} bad" + (
            f"  first: {first}" if first else "")


def random_png(rng, i):
    # A PNG signature and arbitrary bytes: what the clipboard must give back unchanged.
    return b"\x89PNG\r\n\x1a\n" + bytes(rng.randrange(256) for _ in range(64 + i % 512))


def wait_restored(session, count):
    wait_for(lambda: session.log().count(RESTORED) >= count, 10, "the clipboard restored")


def back_to_back(session, target, count, rng):
    keys = session.keys
    text_tally, clip_tally = Tally(), Tally()
    line = ""
    restored = session.log().count(RESTORED)
    for i in range(count):
        if i % LINE_LIMIT == 0 and line:
            target.clear(keys)
            line = ""
        if i % 2 == 0:
            mime, data = "UTF8_STRING", f"copied {i}: {rng.random()} ünïcødé".encode()
        else:
            mime, data = "image/png", random_png(rng, i)
        session.copy(data, mime)
        typed = f"{i} {TRIGGER}"
        expected = line + f"{i} {BODY}"
        keys.type(typed, KEY_PAUSE_FAST)
        try:
            target.wait_text(expected, timeout=5)
            text_tally.add(True, "")
        except SystemExit:
            text_tally.add(False, f"#{i}: {target.text()!r}")
            target.clear(keys)
            expected = ""
        line = expected
        restored += 1
        try:
            wait_restored(session, restored)
            back = session.paste(mime)
            clip_tally.add(back == data, f"#{i} {mime}: {len(back or b'')} bytes back "
                                         f"for {len(data)}")
        except SystemExit:
            clip_tally.add(False, f"#{i} {mime}: not restored (agent log line "
                                  f"{session.log().count(chr(10)) + 1})")
            restored = session.log().count(RESTORED)
    target.clear(keys)
    return text_tally, clip_tally


def typing(session, target, count):
    keys = session.keys
    tally = Tally()
    restored = session.log().count(RESTORED)
    for i in range(count):
        typed = f"{i % 10} {TRIGGER} next"
        expected = f"{i % 10} {BODY} next"
        keys.type(typed, KEY_PAUSE_15)
        try:
            target.wait_text(expected, timeout=5)
            tally.add(True, "")
        except SystemExit:
            tally.add(False, f"#{i}: {target.text()!r}")
        restored += 1
        try:
            wait_restored(session, restored)
        except SystemExit:
            restored = session.log().count(RESTORED)
        target.clear(keys)
    return tally


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--typing-count", type=int, default=1000)
    parser.add_argument("--targets", default="qt,gtk,xterm")
    parser.add_argument("--seed", type=int, default=14)
    parser.add_argument("--keep", action="store_true",
                        help="keep the session folder (the agent's log) for a look afterwards")
    args = parser.parse_args()
    rng = random.Random(args.seed)

    snippets = [{"id": "SOAK-SIG", "placeholder": TRIGGER, "body": BODY}]
    lines = []
    with Session(args.build, snippets, keep=args.keep) as session:
        session.start_agent()
        for kind in [k for k in args.targets.split(",") if k]:
            target = session.target(kind)
            started = time.monotonic()
            text_tally, clip_tally = back_to_back(session, target, args.count, rng)
            typed_tally = typing(session, target, args.typing_count)
            target.close()
            minutes = (time.monotonic() - started) / 60
            lines.append(f"{kind} ({minutes:.1f} min)")
            lines.append("  " + text_tally.line("back-to-back text"))
            lines.append("  " + clip_tally.line("clipboard restored"))
            lines.append("  " + typed_tally.line("typing at 15 keys/s"))
            print("\n".join(lines[-4:]), flush=True)
        print(f"load at the end: {session.uptime()}")


if __name__ == "__main__":
    sys.exit(main())
