#!/usr/bin/env python3
"""What the two set-up commands install, taken from the commands themselves.

Runs tools/run.sh and tools/test.sh as on a fresh machine where no Debian package is installed:
dpkg-query, apt-get, sudo, id, cmake and ctest are stand-ins placed first on PATH that record
their calls and change nothing. The run command must install none of the test bench's packages
and configure the build without the tests; the test command installs the run command's packages
and the test bench. Each as root and as an ordinary user with sudo. Both package lists are read
from tools/install-deps.sh (run_packages and test_packages), which must not share a package.

Usage: run_packages_test.py REPOSITORY
"""

import os
import shlex
import subprocess
import sys
import tempfile


def package_lists(repo):
    """The two package lists of tools/install-deps.sh, run_packages and test_packages, as sets."""
    lists, current = {}, None
    with open(os.path.join(repo, "tools", "install-deps.sh")) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if current is None:
                if len(words) == 1 and words[0].endswith("=("):
                    current = words[0][:-2]
                    lists[current] = set()
            elif words == [")"]:
                current = None
            else:
                lists[current].update(words)
    return lists.get("run_packages", set()), lists.get("test_packages", set())


STANDINS = {
    # Nothing is installed.
    "dpkg-query": "exit 1",
    "id": '[ "$1" = -u ] && echo "$FAKE_UID"',
    "sudo": 'echo "sudo $*" >>"$CALLS"; MV_VIA_SUDO=1 exec "$@"',
    "apt-get": 'echo "apt-get${MV_VIA_SUDO:+ (sudo)} $*" >>"$CALLS"',
    "cmake": 'echo "cmake $*" >>"$CALLS"',
    "ctest": 'echo "ctest $*" >>"$CALLS"',
}


def run(repo, script, uid):
    """Runs tools/<script> with the stand-ins; returns its exit code, output and recorded calls."""
    with tempfile.TemporaryDirectory() as work:
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        for name, body in STANDINS.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body + "\n")
            os.chmod(path, 0o755)
        calls = os.path.join(work, "calls")
        open(calls, "w").close()
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(PATH=bin_dir + ":/usr/bin:/bin", CALLS=calls, FAKE_UID=str(uid))
        done = subprocess.run([os.path.join(repo, "tools", script)], env=env, cwd=work,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=120)
        with open(calls) as f:
            return done.returncode, done.stdout, f.read().splitlines()


def installed(calls):
    """The packages of the apt-get install calls, and whether every apt-get call went through
    sudo."""
    packages, apt_calls = [], [c for c in calls if c.startswith("apt-get")]
    for call in apt_calls:
        words = shlex.split(call.replace(" (sudo)", ""))
        if "install" in words:
            packages += [w for w in words[words.index("install") + 1:] if not w.startswith("-")]
    return packages, bool(apt_calls) and all(" (sudo) " in c for c in apt_calls)


def main():
    repo = sys.argv[1]
    failures = []
    # Packages only the tests, the benchmarks or the sanitizer and fuzzing builds use. The agent's
    # build and run need none of them; some start services (postgresql) or are whole desktops'
    # worth of test tools.
    run_list, test_bench = package_lists(repo)
    if not run_list or not test_bench:
        failures.append(f"tools/install-deps.sh: no run_packages or test_packages list read "
                        f"({len(run_list)} and {len(test_bench)} packages)")
    both = sorted(run_list & test_bench)
    if both:
        failures.append(f"tools/install-deps.sh lists these as run and test packages: "
                        f"{' '.join(both)}")
    for uid, who in ((0, "as root"), (1000, "as an ordinary user")):
        through_sudo = uid != 0

        code, output, calls = run(repo, "run.sh", uid)
        run_set, sudo_used = installed(calls)
        what = f"tools/run.sh {who}"
        if "No X11 display" not in output:
            failures.append(f"{what} did not get to starting the agent (exit {code}):\n{output}")
        if not run_set:
            failures.append(f"{what} installed nothing; calls: {calls}")
        bench = sorted(test_bench.intersection(run_set))
        if bench:
            failures.append(f"{what} installs packages of the test bench: {' '.join(bench)}")
        if sudo_used != through_sudo:
            failures.append(f"{what}: apt-get {'not ' if through_sudo else ''}through sudo: "
                            f"{calls}")
        configures = [c for c in calls if c.startswith("cmake -S")]
        if not configures or any("-DMV_BUILD_TESTS=OFF" not in c for c in configures):
            failures.append(f"{what} does not configure with the tests off: {configures}")
        builds = [c for c in calls if c.startswith("cmake --build")]
        if not builds or any("--target morvantellix" not in c for c in builds):
            failures.append(f"{what} builds more than the agent: {builds}")

        code, output, calls = run(repo, "test.sh", uid)
        test_set, sudo_used = installed(calls)
        what = f"tools/test.sh {who}"
        if code != 0:
            failures.append(f"{what} failed (exit {code}):\n{output}")
        lacking = sorted(set(run_set).union(test_bench) - set(test_set))
        if lacking:
            failures.append(f"{what} does not install: {' '.join(lacking)}")
        if sudo_used != through_sudo:
            failures.append(f"{what}: apt-get {'not ' if through_sudo else ''}through sudo: "
                            f"{calls}")
        if not any(c.startswith("cmake -S") and "-DMV_BUILD_TESTS=ON" in c for c in calls):
            failures.append(f"{what} does not configure with the tests on: {calls}")
        if not any(c.startswith("ctest") for c in calls):
            failures.append(f"{what} runs no tests: {calls}")

    for failure in failures:
        print(failure)
    if not failures:
        print(f"tools/run.sh installs {len(run_set)} packages, none of the test bench")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
