#!/usr/bin/env python3
"""Merges the --table files of a sweep split with tembra3-bench --factory-shard K/N:
p10, p50, p90 and max of CPU s/s and of each sound's multiple of its own
process's Init, the sounds rendering voice samples one by one (and, for the
samples a stretch's state refused, each reason: sounds, median and max share of
their voice samples), the costliest.
    bench/factory-merge.py factory-*.tsv [--top N]"""
import math, re, statistics, sys

def quantile(values, q):
    # Nearest rank, as tembra3-bench --factory takes it.
    v = sorted(values)
    return v[min(max(math.ceil(q * len(v)) - 1, 0), len(v) - 1)]

args = sys.argv[1:]
top = 10
if '--top' in args:
    i = args.index('--top'); top = int(args[i + 1]); del args[i:i + 2]
rows, inits = [], set()
for path in args:
    with open(path) as f:
        next(f)
        for line in f:
            name, cpu, x, init, share, why = line.rstrip('\n').split('\t', 5)
            rows.append((name, float(cpu), float(x), float(share), why))
            inits.add(float(init))
print(f"{len(rows)} sounds from {len(args)} processes; Init chord8 per process: "
      f"median {statistics.median(inits):.4f} [{min(inits):.4f}, {max(inits):.4f}] CPU s/s")
for label, col in (("chord8 (CPU s/s)", 1), ("as a multiple of Init", 2)):
    v = [r[col] for r in rows]
    print(f"{label:24s} p10 {quantile(v, .1):.3f}  p50 {quantile(v, .5):.3f}  p90 {quantile(v, .9):.3f}  max {max(v):.3f}")
one = [r for r in rows if r[3] > 0]
mostly = [r for r in rows if r[3] >= 0.9]
print(f"sounds rendering voice samples one by one: {len(one)} of {len(rows)} ({100 * len(one) / len(rows):.0f} %); "
      f"at least 90 % of their voice samples so: {len(mostly)}")
refusals = {}
for r in one:
    m = re.search(r"state refuses [0-9.]+ % \(([^)]*)\)", r[4])
    for clause in (m.group(1).split(", ") if m else []):
        reason, share = clause.rsplit(" ", 2)[0], float(clause.rsplit(" ", 2)[1])
        refusals.setdefault(reason, []).append(share)
if refusals:
    print("state refusals, first reason and (\"also\") found behind another: sounds, median and max share of their voice samples:")
    for reason, shares in sorted(refusals.items(), key=lambda kv: (kv[0].startswith("also "), -len(kv[1]), kv[0])):
        print(f"  {reason:40s} {len(shares):4d}  {statistics.median(shares):6.2f} %  {max(shares):6.2f} %")
print(f"the {top} costliest (by multiple of Init):")
for k, r in enumerate(sorted(rows, key=lambda r: -r[2])[:top], 1):
    print(f"{k:2d}. {r[0]:28s} {r[1]:.3f} CPU s/s ({r[2]:.1f} x Init): {r[4]}")
