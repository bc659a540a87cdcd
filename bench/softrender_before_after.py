#!/usr/bin/env python3
"""Compares two builds of bench_softrender (before and after a change of the kernels) and writes a
markdown table of megapixels per second with the ratio after/before.

Usage: bench/softrender_before_after.py BEFORE AFTER --out FILE [--filter REGEX] [--rounds N] [--min-time S]
The two programs run in turns, N rounds each, so that a change in the machine's load falls on both
alike; each figure is the median of its rounds. Operations that only AFTER has are listed alone.
"""
import argparse
import json
import os
import statistics
import subprocess


def run(binary, regex, min_time):
    out = subprocess.run([binary, f"--benchmark_filter={regex}", f"--benchmark_min_time={min_time}",
                          "--benchmark_format=json", "--benchmark_enable_random_interleaving=true"],
                         check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    return data["context"], {b["name"].rsplit("/", 1)[0]: b["MP/s"] for b in data["benchmarks"]}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--out", required=True)
    ap.add_argument("--filter", default="^(blit640|sprites32)/.*/ours$")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--min-time", default="0.2")
    args = ap.parse_args()
    rates = {"before": {}, "after": {}}
    loads = []
    for _ in range(args.rounds):
        for who, binary in (("before", args.before), ("after", args.after)):
            context, r = run(binary, args.filter, args.min_time)
            loads.append(context.get("load_avg", [0])[0])
            for op, v in r.items():
                rates[who].setdefault(op, []).append(v)
    lines = ["| operation | before MP/s | after MP/s | after/before |", "|---|---:|---:|---:|"]
    for op in sorted(rates["after"]):
        after = statistics.median(rates["after"][op])
        if op in rates["before"]:
            before = statistics.median(rates["before"][op])
            lines.append(f"| {op} | {before:.0f} | {after:.0f} | {after / before:.2f} |")
        else:
            lines.append(f"| {op} |  | {after:.0f} |  |")
    with open(args.out, "w") as f:
        f.write("Produced by:\n\n    " + " ".join(["bench/softrender_before_after.py"] +
                                                  [os.path.relpath(a) if os.path.exists(a) else a for a in
                                                   (args.before, args.after)]) +
                f" --out {args.out} --filter '{args.filter}' --rounds {args.rounds} --min-time {args.min_time}\n\n")
        f.write("Megapixels per second (higher is better) of the same operations in two builds of the software\n"
                "kernels, on the pictures of bench/softrender_scenes.h (names as in softrender.md; _runs = the\n"
                f"picture drawn through its run table). Median of {args.rounds} rounds run in turns; "
                f"load average during the rounds: {min(loads):.1f} to {max(loads):.1f}.\n\n")
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
