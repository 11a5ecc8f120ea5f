#!/usr/bin/env bash
# Compares two builds' load figures: `--scenario load` of both tembra3-bench
# binaries at once, pinned to the same core, each with a fresh user data
# folder, then the median and range of every figure per build
# (bench/load-summary.py).
#
#   bench/compare-load.sh OLD_BENCH NEW_BENCH [PAIRS] [CORE] [OLD_BUNDLE NEW_BUNDLE]
#
# With two bundles, each build loads its own through the bundle (--vst3).
set -euo pipefail
old=${1:?old tembra3-bench}
new=${2:?new tembra3-bench}
pairs=${3:-5}
core=${4:-1}
oldArgs=()
newArgs=()
if [[ $# -ge 6 ]]; then
    oldArgs=(--vst3 "$5")
    newArgs=(--vst3 "$6")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")" && pwd)

for ((i = 1; i <= pairs; ++i)); do
    mkdir -p "$work/data-old-$i" "$work/data-new-$i"
    TEMBRA3_USER_DATA_ROOT="$work/data-old-$i" taskset -c "$core" "$old" --scenario load "${oldArgs[@]}" > "$work/old-$i.txt" 2>&1 &
    TEMBRA3_USER_DATA_ROOT="$work/data-new-$i" taskset -c "$core" "$new" --scenario load "${newArgs[@]}" > "$work/new-$i.txt" 2>&1
    wait
done
python3 "$here/load-summary.py" "$work"/old-*.txt -- "$work"/new-*.txt
