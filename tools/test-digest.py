#!/usr/bin/env python3
"""Sums up the GoogleTest programs in a test log for a person.

Usage: tools/test-digest.py <log> [--label NAME] [--failures DIR] [--counts FILE]

For each test program in the log: how many tests ran, passed, failed and were skipped; for
each failed test its failure messages and, when DIR holds a folder of that test's name, where
its kept output and screen picture are. A program that stopped before its summary (killed or
crashed) is named with the test it was running. The log may come from `ctest -V`, whose
"<number>: " prefixes are dropped. Exits 1 when a test failed or a program did not finish.
With --counts, appends one line "<passed> <failed> <skipped>" to FILE; a program that did
not finish counts as one more failure.
"""
import argparse
import os
import re
import sys

MAX_MESSAGE_LINES = 14

RUN = re.compile(r"^\[ RUN      \] (\S+)")
ENDED = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+) \(\d+ ms\)")
START = re.compile(r"^\[==========\] Running (\d+) tests?")
FINISH = re.compile(r"^\[==========\] (\d+) tests? from .* ran\.")
COMMAND = re.compile(r"^Test command: (.*)")
CTEST_PREFIX = re.compile(r"^\d+: ")


def program_name(command):
    """The test program's name from a CTest command line (it may run through tools/wine-run)."""
    for word in command.split():
        base = os.path.basename(word.strip('"'))
        if "_tests" in base:
            return base.removesuffix(".exe")
    return os.path.basename(command.split()[0]) if command.split() else "tests"


def read_runs(lines, label):
    runs = []
    run = None
    name = label
    for raw in lines:
        line = CTEST_PREFIX.sub("", raw.rstrip("\r\n"), count=1)
        m = COMMAND.match(line)
        if m:
            name = label or program_name(m.group(1))
            continue
        if START.match(line):
            run = {"name": name, "passed": 0, "failed": [], "skipped": 0, "finished": False,
                   "current": None, "block": []}
            runs.append(run)
            continue
        if run is None:
            continue
        m = RUN.match(line)
        if m:
            run["current"], run["block"] = m.group(1), []
            continue
        m = ENDED.match(line)
        if m and m.group(2) == run["current"]:
            if m.group(1) == "OK":
                run["passed"] += 1
            elif m.group(1) == "SKIPPED":
                run["skipped"] += 1
            else:
                run["failed"].append((run["current"], run["block"]))
            run["current"] = None
            continue
        if FINISH.match(line):
            run["finished"] = True
            continue
        if run["current"] is not None:
            run["block"].append(line)
    return runs


def failure_lines(block):
    """The failure messages of a test's output: from each "Failure" line to the next blank."""
    picked, inside = [], False
    for line in block:
        if re.search(r":\d+: Failure$|^unknown file: Failure", line) or line.startswith("C++ exception"):
            inside = True
        if inside:
            picked.append(line)
    picked = picked or block[-MAX_MESSAGE_LINES:]
    if len(picked) > MAX_MESSAGE_LINES:
        picked = picked[:MAX_MESSAGE_LINES] + ["... (the whole output is in the log)"]
    return picked


def kept_files(failures, test):
    if not failures:
        return None
    folder = os.path.join(failures, test.replace("/", "_"))
    if not os.path.isdir(folder):
        return None
    return folder + "/ (" + ", ".join(sorted(os.listdir(folder))) + ")"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--label", default="")
    parser.add_argument("--failures", default="")
    parser.add_argument("--counts", default="")
    args = parser.parse_args()
    with open(args.log, encoding="utf-8", errors="replace") as f:
        runs = read_runs(f, args.label)
    bad = False
    passed = sum(run["passed"] for run in runs)
    failed_total = sum(len(run["failed"]) + (not run["finished"]) for run in runs) + (not runs)
    skipped = sum(run["skipped"] for run in runs)
    if args.counts:
        with open(args.counts, "a", encoding="utf-8") as f:
            f.write(f"{passed} {failed_total} {skipped}\n")
    if not runs:
        print("[test]   no test program started (see the log)")
        return 1
    for run in runs:
        failed = len(run["failed"])
        total = run["passed"] + failed + run["skipped"]
        counts = f"{total} tests: {run['passed']} passed"
        if run["skipped"]:
            counts += f", {run['skipped']} skipped"
        if failed:
            counts += f", {failed} FAILED"
        print(f"[test]   {run['name']}: {counts}")
        for test, block in run["failed"]:
            bad = True
            print(f"[test]     FAILED {test}")
            for line in failure_lines(block):
                print(f"[test]         {line}")
            kept = kept_files(args.failures, test)
            if kept:
                print(f"[test]         kept: {kept}")
        if not run["finished"]:
            bad = True
            where = f" while running {run['current']}" if run["current"] else ""
            print(f"[test]     DID NOT FINISH{where} (killed, crashed or timed out)")
            kept = run["current"] and kept_files(args.failures, run["current"])
            if kept:
                print(f"[test]         kept: {kept}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
