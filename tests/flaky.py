#!/usr/bin/env python3
"""Runs the tests whose names match REGEX each RUNS times, JOBS at a time, on the first
CORES cores of the machine, and prints every failing run's output and, last, how often
each test failed. A test that fails one run in ten shows here, not in CI.

Usage: flaky.py [--build DIR] [--runs N] [--cores C | --cpus LIST] [--jobs J] REGEX

--cpus names the cores instead (taskset's list, e.g. 2,3 or 4-7), to leave the first ones
to another run.

Runs go through ctest, one test a run, so each has the environment and timeout ctest gives
it; the set-up of a fixture they need (the Windows build) runs once, first. Exit status 1
when any run failed.
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import time


def listing(build, regex):
    out = subprocess.run(["ctest", "--test-dir", build, "-R", regex, "--show-only=json-v1"],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out).get("tests", [])


def property_of(test, name):
    for prop in test.get("properties", []):
        if prop["name"] == name:
            return prop["value"]
    return []


def setups_for(build, tests):
    """The set-up tests of the fixtures `tests` need."""
    needed = {fixture for test in tests for fixture in property_of(test, "FIXTURES_REQUIRED")}
    return [test["name"] for test in listing(build, ".")
            if needed & set(property_of(test, "FIXTURES_SETUP"))]


def run(build, name, cpus):
    started = time.monotonic()
    result = subprocess.run(
        ["taskset", "-c", cpus, "ctest", "--test-dir", build, "-R", f"^{name}$",
         "--fixture-exclude-setup", ".*", "--output-on-failure"],
        capture_output=True, text=True)
    return name, result.returncode == 0, time.monotonic() - started, result.stdout + result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("regex")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--cores", type=int, default=2)
    parser.add_argument("--cpus")
    parser.add_argument("--jobs", type=int, default=None,
                        help="runs at a time; as many as scripts/test.sh gives ctest on that many cores")
    args = parser.parse_args()
    if args.cpus:
        cpus = args.cpus
        cores = sum(int(b) - int(a) + 1 if b else 1
                    for a, _, b in (part.partition("-") for part in cpus.split(",")))
    else:
        cores = max(1, min(args.cores, os.cpu_count() or 1))
        cpus = f"0-{cores - 1}"
    jobs = args.jobs or 2 * cores
    tests = listing(args.build, args.regex)
    names = [test["name"] for test in tests if not property_of(test, "FIXTURES_SETUP")]
    if not names:
        print(f"no test matches {args.regex}")
        return 1
    for setup in setups_for(args.build, tests):
        print(f"set-up: {setup}", flush=True)
        if subprocess.run(["ctest", "--test-dir", args.build, "-R", f"^{setup}$",
                           "--output-on-failure"]).returncode != 0:
            return 1
    print(f"{len(names)} tests x {args.runs} runs, {jobs} at a time on cores {cpus}")
    failures = {name: 0 for name in names}
    slowest = {name: 0.0 for name in names}
    # Every test's first run before any test's second: a failure shows early.
    work = [(name, i) for i in range(args.runs) for name in names]
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        pending = [pool.submit(run, args.build, name, cpus) for name, _ in work]
        for done in concurrent.futures.as_completed(pending):
            name, passed, seconds, output = done.result()
            slowest[name] = max(slowest[name], seconds)
            if not passed:
                failures[name] += 1
                print(f"==== FAILED: {name} ({seconds:.0f} s)\n{output}", flush=True)
    print("==== runs failed, of", args.runs)
    for name in names:
        print(f"{failures[name]:3d}  {name}  (slowest run {slowest[name]:.0f} s)")
    return 1 if any(failures.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
