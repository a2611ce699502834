#!/usr/bin/env bash
# Model mode's start-up stage by stage: runs `vantrel --model DIR --size
# 640x480 --screenshot OUT --timings` RUNS times for each program given,
# taking turns (so that a change in the machine's load falls on all alike),
# and prints the median milliseconds of each stage, one column a program.
#   bench/start-stages.sh [-n RUNS] DIR VANTREL [VANTREL...]
# The programs must print the same stage names (`timing: STAGE N ms`).
set -euo pipefail
runs=5
if [[ "${1:-}" == "-n" ]]; then
  runs=$2
  shift 2
fi
[[ $# -ge 2 ]] || {
  echo "usage: $0 [-n RUNS] DIR VANTREL [VANTREL...]" >&2
  exit 2
}
dir=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((r = 0; r < runs; r++)); do
  for ((p = 1; p <= $#; p++)); do
    "${!p}" --model "$dir" --size 640x480 --screenshot "$work/shot.png" --timings 2>>"$work/$p.log" >/dev/null
  done
done
# median PROGRAM STAGE: the median of that stage's figures.
median() {
  awk -v stage="$2" '$1 == "timing:" && $2 == stage {print $3}' "$work/$1.log" | sort -n |
    awk '{v[NR] = $1} END {if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2); else print "-"}'
}
printf '%-18s' stage
for ((p = 1; p <= $#; p++)); do printf '%10s' "#$p"; done
echo
for stage in $(awk '$1 == "timing:" && !seen[$2]++ {print $2}' "$work"/*.log); do
  printf '%-18s' "$stage"
  for ((p = 1; p <= $#; p++)); do printf '%10s' "$(median "$p" "$stage")"; done
  echo
done
