#!/usr/bin/env python3
"""Prints the end of each failed test's output from ctest's log, after the summary.

ctest --output-on-failure prints a failure's output where the failure happened, among two
thousand passing lines; a reader who sees only the run's last lines (a CI page) sees the summary
and the names. This repeats each failed test's own last lines at the very end.

Usage: failed_output.py BUILD_DIR [LINES]
"""
import pathlib
import re
import sys


def main() -> int:
    build = pathlib.Path(sys.argv[1])
    keep = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    temp = build / "Testing" / "Temporary"
    failed_list = temp / "LastTestsFailed.log"
    log = temp / "LastTest.log"
    if not failed_list.exists() or not log.exists():
        return 0
    names = []
    for line in failed_list.read_text(errors="replace").splitlines():
        _, _, name = line.partition(":")
        if name:
            names.append(name)
    text = log.read_text(errors="replace")
    brief = []
    for name in names:
        # A test's section runs from its "Output:" rule to "<end of output>".
        start = re.search(r"\d+/\d+ Test: " + re.escape(name) + r"\n", text)
        if not start:
            continue
        body_at = text.find("Output:\n", start.end())
        end_at = text.find("<end of output>", body_at)
        if body_at < 0 or end_at < 0:
            continue
        lines = text[body_at:end_at].splitlines()[2:]
        print(f"\n===== the last {min(keep, len(lines))} lines of {name} =====")
        for line in lines[-keep:]:
            print(line)
        # The assertions themselves last, short, where a cut-off page still shows them.
        for i, line in enumerate(lines):
            if line.endswith(": Failure") or "Sanitizer" in line or "caught signal" in line:
                brief.append(f"{name}: " + " | ".join(l.strip() for l in lines[i:i + 4])[:400])
    if brief:
        print("\n===== failures =====")
        for line in brief[:12]:
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
