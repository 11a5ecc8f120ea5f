#!/usr/bin/env python3
"""Summary of bench/peer-presets.sh's table: per round, p10, p50, p90 and max
of each group (CPU s per audio s) and each as a multiple of Init's chord8 in
the same round; then the median over the rounds with its min-max.
    bench/peer-presets-summary.py presets.tsv"""
import math, statistics, sys
from collections import defaultdict

def quantile(values, q):
    # Nearest rank, as tembra3-bench --factory takes it.
    v = sorted(values)
    return v[min(max(math.ceil(q * len(v)) - 1, 0), len(v) - 1)]

rows = defaultdict(lambda: defaultdict(list))
with open(sys.argv[1]) as f:
    next(f)
    for line in f:
        parts = line.rstrip('\n').split('\t')
        if len(parts) < 4 or parts[3] in ('', 'failed'):
            continue
        rows[int(parts[0])][parts[1]].append(float(parts[3]))
figures = defaultdict(list)  # (group, figure) -> per-round values
for r, groups in sorted(rows.items()):
    init = groups.get('tembra3-init', [None])[0]
    for group, values in groups.items():
        qs = [quantile(values, 0.1), quantile(values, 0.5), quantile(values, 0.9), max(values)]
        for name, q in zip(('p10', 'p50', 'p90', 'max'), qs):
            figures[(group, name)].append(q)
            if init:
                figures[(group, name + ' x Init')].append(q / init)
        figures[(group, 'count')].append(len(values))
def show(values):
    return f"{statistics.median(values):.4f} [{min(values):.4f}, {max(values):.4f}]"
groups = sorted({g for g, _ in figures})
print(f"rounds: {len(rows)}; median over rounds [min, max]")
for g in groups:
    print(f"{g} ({int(statistics.median(figures[(g, 'count')]))} presets)")
    for name in ('p10', 'p50', 'p90', 'max'):
        line = f"  {name:4s} {show(figures[(g, name)])} CPU s/s"
        if (g, name + ' x Init') in figures:
            line += f"   {show(figures[(g, name + ' x Init')])} x Init"
        print(line)
