#!/usr/bin/env bash
# chord8 of the peers' presets beside Tembra3's Init through the bundle: a
# seeded sample of ZynAddSubFX's bank presets, its default, padthv1's default
# and Calf Organ's presets, every process pinned to one core, the order rotated
# each round so that figures taken within a round compare fairly.
#   bench/peer-presets.sh HOST BUNDLE [ROUNDS=2] [SECONDS=5] [CORE=1] [SAMPLE=40] [SEED=158] > presets.tsv
# HOST is the synthbench binary of ../shared/peer-bench/setup. bench/peer-presets-summary.py
# turns the table into p10, p50, p90 and max per group, and each as a multiple of Init.
set -u
host=$1; bundle=$2; rounds=${3:-2}; secs=${4:-5}; core=${5:-1}; sample=${6:-40}; seed=${7:-158}
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
zyn=http://zynaddsubfx.sourceforge.net
organ=http://calf.sourceforge.net/plugins/Organ
programs() { "$host" --plugin "$1" --list-programs --seconds 0.1 --runs 1 2>/dev/null | sed -n -E 's/^program ([0-9]+): (.+)$/\1\t\2/p'; }
# Zyn's bank presets: every named program but the default (0), sampled with the seed.
mapfile -t zynPicked < <(programs "$zyn" | awk -F'\t' '$1 > 0' | python3 -c "
import random, sys
rows = [l.rstrip('\n') for l in sys.stdin if l.strip()]
for r in sorted(random.Random($seed).sample(rows, min($sample, len(rows))), key=lambda r: int(r.split('\t')[0])):
    print(r)")
mapfile -t organPresets < <(programs "$organ")
cases=("tembra3-init|$bundle|--runs 3|Init"
       "zynaddsubfx-default|$zyn|--runs 3 --program 0 --settle 3|default"
       "padthv1-default|http://padthv1.sourceforge.net/lv2|--runs 3 --settle 3|default")
for row in "${zynPicked[@]}"; do cases+=("zynaddsubfx-bank|$zyn|--runs 1 --program ${row%%$'\t'*} --settle 3|${row#*$'\t'}"); done
for row in "${organPresets[@]}"; do cases+=("calf-organ|$organ|--runs 1 --program ${row%%$'\t'*}|${row#*$'\t'}"); done
printf 'round\tgroup\tpreset\tcpu_s_per_audio_s\tmin\tmax\n'
n=${#cases[@]}
for r in $(seq 1 "$rounds"); do
  for k in $(seq 0 $((n - 1))); do
    IFS='|' read -r group plug extra name <<<"${cases[$(( (k + r * 17) % n ))]}"
    out=$(eval "taskset -c $core '$host' --plugin '$plug' --scenario chord8 --seconds $secs $extra" 2>&1)
    grep -q WARNING <<<"$out" && echo "warning ($group $name): $(grep WARNING <<<"$out" | head -n 1)" >&2
    res=$(grep RESULT <<<"$out" | sed -E 's/.*RTF\(cpu\)=([0-9.]+).*min=([0-9.]+) max=([0-9.]+).*/\1\t\2\t\3/')
    printf '%s\t%s\t%s\t%s\n' "$r" "$group" "$name" "${res:-failed}"
  done
done
