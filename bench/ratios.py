#!/usr/bin/env python3
"""Ratios of a benchmark run with repetitions (CPU time): for each pair of cases whose names differ only in
the side ("Ours" against another), the other side's median time over ours, with the spread of the
per-repetition ratios (min..max), each side's median and relative spread, and the cases' counters.

  bench_x --benchmark_repetitions=5 --benchmark_format=json > run.json
  bench/ratios.py run.json

With --counters and several runs (one per process), the min / median / max over the runs of each
case's counters instead (the ratios a benchmark computes itself, such as *_over_ours):

  bench/ratios.py --counters run1.json run2.json run3.json
"""
import json
import statistics
import sys

TIME = "cpu_time"  # time the process ran: steadier than wall time on a shared machine
from collections import defaultdict


def main(path):
    runs = json.load(open(path))["benchmarks"]
    times = defaultdict(list)
    counters = {}
    for r in runs:
        if r.get("run_type") == "aggregate":
            continue
        name = r["run_name"] if "run_name" in r else r["name"]
        times[name].append(r[TIME])
        counters[name] = {k: r[k] for k in ("coded_bytes", "psnr", "quality", "bytes_read") if k in r}
    rows = []
    for name, ours in times.items():
        parts = name.split("/")
        if "Ours" not in parts:
            continue
        i = parts.index("Ours")
        for other_name, other in times.items():
            op = other_name.split("/")
            if len(op) != len(parts) or op[i] == "Ours" or op[:i] + op[i + 1:] != parts[:i] + parts[i + 1:]:
                continue
            per = [o / u for o, u in zip(other, ours)]
            mo, mu = statistics.median(other), statistics.median(ours)
            rows.append((name.replace("/Ours", ""), op[i], mo / mu, min(per), max(per), mu,
                         (max(ours) - min(ours)) / mu, mo, (max(other) - min(other)) / mo,
                         counters.get(name, {}), counters.get(other_name, {})))
    print("%-44s %-6s %6s %13s %10s %6s %10s %6s  %s" % ("case", "vs", "ratio", "spread", "ours", "+-", "other",
                                                        "+-", "ours | other counters"))
    for r in rows:
        cnt = lambda c: " ".join("%s=%.4g" % kv for kv in sorted(c.items()))
        print("%-44s %-6s %6.2f  %5.2f..%5.2f %10.1f %5.0f%% %10.1f %5.0f%%  %s | %s" % (
            r[0], r[1], r[2], r[3], r[4], r[5], 100 * r[6], r[7], 100 * r[8], cnt(r[9]), cnt(r[10])))


def counters(paths):
    values = defaultdict(lambda: defaultdict(list))
    for path in paths:
        for r in json.load(open(path))["benchmarks"]:
            if r.get("run_type") == "aggregate":
                continue
            name = r["run_name"] if "run_name" in r else r["name"]
            for k, v in r.items():
                if isinstance(v, (int, float)) and not isinstance(v, bool) and k not in (
                        "family_index", "per_family_instance_index", "repetitions", "repetition_index",
                        "threads", "iterations", "real_time", "cpu_time", "bytes_per_second"):
                    values[name][k].append(v)
    for name, cs in values.items():
        print(name)
        for k in sorted(cs):
            v = cs[k]
            print("  %-28s %10.4g %10.4g %10.4g  (%d)" % (k, min(v), statistics.median(v), max(v), len(v)))


if __name__ == "__main__":
    if sys.argv[1] == "--counters":
        counters(sys.argv[2:])
    else:
        main(sys.argv[1])
