#!/usr/bin/env python3
"""The median and range of each figure `tembra3-bench --scenario load` prints,
over several runs of one build, or of two builds side by side:
    bench/load-summary.py old-*.txt [-- new-*.txt]"""
import re, statistics, sys

PART = re.compile(r'\s+(.+?)\s+heap\s+(-?[\d.]+) MiB\s+resident\s+(-?[\d.]+) MiB\s+faults\s+(-?\d+)'
                  r'\s+CPU\s+(-?[\d.]+) ms\s+wall\s+(-?[\d.]+) ms')
LINES = [('first instance, CPU ms', r'first instance, CPU time of the creating thread: median ([\d.]+)'),
         ('each further, CPU ms', r'each of four more, CPU time of the creating thread: median ([\d.]+)'),
         ('page faults per create + prepare', r'page faults per create \+ prepare: median (\d+)'),
         ('first prepared instance, MiB', r'resident memory of one prepared instance: ([\d.]+)'),
         ('process with its first instance, MiB', r'process with its first instance: ([\d.]+)'),
         ('of it anonymous, MiB', r'process with its first instance: [\d.]+ MiB \(anonymous ([\d.]+)'),
         ('each further instance, MiB', r'resident memory of each further instance: ([\d.]+)'),
         ('five instances, MiB', r'five instances: ([\d.]+)')]

def read(path):
    figures = {}
    with open(path) as f:
        for line in f:
            for name, pattern in LINES:
                m = re.search(pattern, line)
                if m:
                    figures[name] = {'value': float(m.group(1))}
            m = PART.match(line)
            if m:
                figures[m.group(1)] = {'resident MiB': float(m.group(3)), 'faults': float(m.group(4)),
                                       'CPU ms': float(m.group(5))}
    return figures

def summary(paths):
    runs = [read(p) for p in paths]
    out = {}
    for name in runs[0]:
        for key in runs[0][name]:
            values = [r[name][key] for r in runs if name in r]
            out[(name, key)] = (statistics.median(values), min(values), max(values))
    return out, len(runs)

args = sys.argv[1:]
groups = [args] if '--' not in args else [args[:args.index('--')], args[args.index('--') + 1:]]
summaries = [summary(g) for g in groups]
labels = ['old', 'new'] if len(summaries) == 2 else ['runs']
print('figure'.ljust(64) + ''.join(f'  {label} ({n}): median [min-max]'.ljust(40) for label, (_, n) in zip(labels, summaries)))
# The figures of either build (one that only one build prints shows '-' for the other).
keys = list(summaries[0][0]) + [k for s, _ in summaries[1:] for k in s if k not in summaries[0][0]]
for key in keys:
    name, unit = key
    cells = []
    for s, _ in summaries:
        if key in s:
            m, lo, hi = s[key]
            cells.append(f'  {m:.1f} [{lo:.1f}-{hi:.1f}]'.ljust(40))
        else:
            cells.append('  -'.ljust(40))
    print(f'{name[:50]} {"" if unit == "value" else unit}'.ljust(64) + ''.join(cells))
