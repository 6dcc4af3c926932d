#!/usr/bin/env python3
"""Sums the build steps of a .ninja_log by kind (CPU seconds of each step).

Usage: tools/build-times.py [build/.ninja_log]
Only the newest entry of each output counts, as ninja itself keeps them.
"""
import os
import sys
from collections import defaultdict


def kind(out):
    name = out.rsplit("/", 1)[-1]
    if "cmake_pch" in out:
        return "precompiled headers"
    if "_autogen" in out or "mocs_compilation" in out:
        return "moc"
    if "qmlcache" in out or "qmltyperegistrations" in out or "/.rcc/" in out or out.startswith("qml/"):
        return "QML cache and resources"
    if out.endswith(".a") or out.endswith(".so") or "." not in name:
        return "links"
    if out.startswith("server/"):
        return "server"
    if out.startswith("tests/"):
        return "test objects"
    if out.startswith("src/"):
        return "app sources"
    return "other"


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "build/.ninja_log"
    steps = {}
    root = os.path.dirname(os.path.abspath(path)) + "/"
    with open(path) as log:
        for line in log:
            if line.startswith("#"):
                continue
            start, end, _mtime, out, _hash = line.rstrip("\n").split("\t")
            if out.startswith(root):
                out = out[len(root):]
            steps[out] = (int(start), int(end))
    totals = defaultdict(lambda: [0, 0.0])
    first, last = min(s for s, _ in steps.values()), max(e for _, e in steps.values())
    for out, (start, end) in steps.items():
        entry = totals[kind(out)]
        entry[0] += 1
        entry[1] += (end - start) / 1000
    for name, (count, secs) in sorted(totals.items(), key=lambda item: -item[1][1]):
        print(f"{name:26} {count:5} steps {secs:9.0f} s")
    print(f"{'all':26} {len(steps):5} steps {sum(t[1] for t in totals.values()):9.0f} s, "
          f"wall {(last - first) / 1000:.0f} s")


if __name__ == "__main__":
    main()
