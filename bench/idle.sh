#!/usr/bin/env bash
# A window left open: the CPU that `vantrel-view MODEL` (the viewer it runs,
# watching the files, included) and `f3d MODEL` use while nobody
# touches them, over IDLE_SECONDS once each has drawn (goal: at most 1 % of
# a core). Run by bench/run.sh after its rounds, with
# `make bench BENCH_ONLY=idle`, or on its own; writes its section of
# bench/RESULTS.md between its markers.
#
# Usage: bench/idle.sh [BUILD_DIR]
# Environment: BENCH_RUNS (rounds, default 3), IDLE_SECONDS (default 10).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/shared.sh"
build=$(cd "${1:-$root/build}" && pwd)
runs=${BENCH_RUNS:-3}
seconds=${IDLE_SECONDS:-10}
work=$build/bench/idle
view=$build/tools/view/vantrel-view
model=$root/data/models/gate.obj
[[ -x "$view" ]] || { echo "bench: $view is missing; build first (make build)" >&2; exit 1; }
command -v f3d >/dev/null || { echo "bench: f3d is missing (make bench installs it)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "bench: xdotool is missing (make bench installs it)" >&2; exit 1; }
if [[ -z "${VANTREL_BENCH_IN_XVFB:-}" ]]; then
  VANTREL_BENCH_IN_XVFB=1 exec "$root/scripts/with-display" "$0" "$build"
fi
mkdir -p "$work"

# tree_ticks PID: the CPU clock ticks PID and every process under it have used.
tree_ticks() {
  local pid=$1 total=0 child
  if [[ -r /proc/$pid/stat ]]; then
    # utime and stime: fields 14 and 15, counted after the name's closing ')'.
    total=$(sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }')
  fi
  for child in $(pgrep -P "$pid" || true); do total=$((total + $(tree_ticks "$child"))); done
  echo "$total"
}

# idle_percent NAME COMMAND...: COMMAND started in the background, left
# until a window of its process tree is shown and 2 s more, then its CPU
# over $seconds as a percentage of one core; nan when no window came.
idle_percent() {
  local name=$1 pid window="" before after
  shift
  (cd "$work" && exec env XDG_CACHE_HOME="$work/cache" "$@") >"$work/$name.log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name '.' 2>/dev/null | head -n1) || true
    [[ -n $window ]] && break
    sleep 0.1
  done
  if [[ -z $window ]]; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "bench: $name showed no window" >&2
    echo nan
    return
  fi
  sleep 2
  before=$(tree_ticks "$pid")
  sleep "$seconds"
  after=$(tree_ticks "$pid")
  pkill -TERM -P "$pid" 2>/dev/null || true
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}


declare -A percents
for ((r = 1; r <= runs; r++)); do
  echo "bench: idle rows, round $r/$runs" >&2
  percents[view]+=" $(idle_percent view "$view" "$model")"
  percents[f3d]+=" $(idle_percent f3d f3d "$model")"
done
view_percent=$(tr ' ' '\n' <<<"${percents[view]}" | grep . | median)
f3d_percent=$(tr ' ' '\n' <<<"${percents[f3d]}" | grep . | median)
met=$(awk -v p="$view_percent" 'BEGIN { print (p <= 1 ? "met" : "not met") }')
section=$(
  echo "## A window left open"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg) at the end, $runs rounds (the median), $(nproc) cores, $(f3d --version 2>/dev/null | head -n1)."
  echo "CPU over ${seconds} s of a window nobody touches, from 2 s after it is shown, every process of the command counted (vantrel-view's viewer, watching the model's files, included); data/models/gate.obj under Xvfb."
  echo
  echo "| Command | CPU (% of one core) |"
  echo "|---|---|"
  echo "| \`vantrel-view gate.obj\` (goal <= 1 %: $met) | $view_percent |"
  echo "| \`f3d gate.obj\` | $f3d_percent |"
)
printf '%s\n' "$section" >"$work/section.md"
replace_section "<!-- idle: written by bench/idle.sh -->" "<!-- /idle -->" "$work/section.md"
echo "$section"
