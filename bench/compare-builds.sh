#!/usr/bin/env bash
# Compares two builds of tembra3-bench on one scenario: both render at once,
# pinned to the same core, so that each one's CPU time is taken under the
# same conditions (runs one after the other on a shared virtual machine can
# differ by half). Prints each pair and the median ratio new / old.
#
#   bench/compare-builds.sh OLD_BENCH NEW_BENCH [SCENARIO] [PAIRS] [CORE] [BENCH OPTIONS...]
#
# Options after CORE go to both benches (e.g. --sound NAME).
set -euo pipefail
old=${1:?old tembra3-bench}
new=${2:?new tembra3-bench}
scenario=${3:-chord8}
pairs=${4:-4}
core=${5:-1}
extra=("${@:6}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

figure() { awk '/cpu seconds per audio second/ { print $NF }' "$1"; }

ratios=()
for ((i = 1; i <= pairs; ++i)); do
    taskset -c "$core" "$old" --scenario "$scenario" --runs 5 --seconds 6 "${extra[@]}" > "$work/old" 2>&1 &
    taskset -c "$core" "$new" --scenario "$scenario" --runs 5 --seconds 6 "${extra[@]}" > "$work/new" 2>&1
    wait
    a=$(figure "$work/old")
    b=$(figure "$work/new")
    [[ -n "$a" && -n "$b" ]] || { echo "compare-builds: a run printed no figure" >&2; exit 1; }
    r=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')
    ratios+=("$r")
    echo "$scenario pair $i: old $a, new $b CPU s/s (new / old $r)"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "$scenario: median new / old $median over $pairs pairs"
