#!/usr/bin/env bash
# A big model dragged round, run by bench/run.sh after its rounds, with
# `make bench BENCH_ONLY=drag`, or on its own: model mode at 1024 x 768
# (`vantrel-model --model DIR --size 1024x768 --frame-times`) on a generated
# scene of about a million triangles, its frames in ms (the median):
#   - still: nothing moving, the full model;
#   - dragging: once its first frames are in (the lighter copy made by
#     then), the left button held and the pointer moved 4 pixels to and fro
#     every 20 ms with xdotool for as long as the frames are counted;
#   - f3d's drag frame at 1024 x 768: the time of a played-back drag of 12
#     moves less that of 2 moves, over the 10 moves between (each move
#     renders a frame), on the scene's PLY.
# BENCH_BEFORE_MODEL names another vantrel-model, run still and dragging in
# the same rounds as "before". Goal: dragging at most 0.3 x f3d's drag
# frame. Writes its section of bench/RESULTS.md between its markers.
#
# Usage: bench/drag.sh [BUILD_DIR]
# Environment: BENCH_RUNS (rounds, default 3), DRAG_TRIANGLES (default
# 1000000), BENCH_BEFORE_MODEL.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/shared.sh"

# drag.sh --pointer start|stop FILE: the left button pressed and the pointer
# kept moving in the background (its loop's pid in FILE), or stopped.
if [[ "${1:-}" == --pointer ]]; then
  if [[ "$2" == start ]]; then
    xdotool mousemove 512 384 mousedown 1
    (while :; do
      xdotool mousemove_relative -- 4 0
      sleep 0.02
      xdotool mousemove_relative -- -4 0
      sleep 0.02
    done) >/dev/null 2>&1 &
    echo $! >"$3"
  else
    kill "$(cat "$3")" 2>/dev/null || true
    xdotool mouseup 1
  fi
  exit 0
fi

build=$(cd "${1:-$root/build}" && pwd)
runs=${BENCH_RUNS:-3}
triangles=${DRAG_TRIANGLES:-1000000}
before=${BENCH_BEFORE_MODEL:-}
work=$build/bench/drag
launch=$build/bench/vantrel-bench-launch
model=$build/vantrel-model
gen=$build/tools/gen-scene/vantrel-gen-scene
size=1024x768 frames=12 skip=4 short=2 long=12
for tool in "$launch" "$model" "$gen" ${before:+"$before"}; do
  [[ -x "$tool" ]] || { echo "bench: $tool is missing; build first (make build)" >&2; exit 1; }
done
command -v f3d >/dev/null || { echo "bench: f3d is missing (make bench installs it)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "bench: xdotool is missing" >&2; exit 1; }
if [[ -z "${VANTREL_BENCH_IN_XVFB:-}" ]]; then
  VANTREL_BENCH_IN_XVFB=1 exec "$root/scripts/with-display" "$0" "$build"
fi

mkdir -p "$work/scene"
if [[ ! -s "$work/scene/scene.ply" ]]; then
  (cd "$work/scene" && "$gen" --triangles "$triangles" --ply scene.ply) >"$work/scene/gen.log"
fi

write_drag "$work/drag-$short.log" $short 512 384
write_drag "$work/drag-$long.log" $long 512 384

# figure KEY LINE: the launcher's KEY=value.
figure() { sed -n "s/.*$1=\([0-9.na]*\).*/\1/p" <<<"$2"; }

# frame_ms BINARY [dragging]: the median frame of model mode on the scene.
frame_ms() {
  local binary=$1 line input=()
  [[ "${2:-}" != dragging ]] ||
    input=(--input "bash '$0' --pointer start '$work/pointer.pid'" --release "bash '$0' --pointer stop '$work/pointer.pid'")
  if line=$("$launch" --dir "$work/scene" --milliseconds --frames "$frames" --skip "$skip" --timeout 600 \
    ${input[@]+"${input[@]}"} -- "$binary" --model . --size "$size" --frame-times); then
    figure frame_ms "$line"
  else
    echo "bench: $binary ${2:-still} failed" >&2
    echo nan
  fi
}

f3d_ms() {
  local line
  if line=$("$launch" --dir "$work/scene" --exit --timeout 600 -- f3d --output "$work/f3d.png" \
    --resolution "${size/x/,}" --interaction-test-play="$work/drag-$1.log" scene.ply); then
    figure startup_ms "$line"
  else
    echo nan
  fi
}


declare -A times
for ((r = 1; r <= runs; r++)); do
  echo "bench: drag rows, round $r/$runs" >&2
  times[still]+=" $(frame_ms "$model")"
  times[dragging]+=" $(frame_ms "$model" dragging)"
  if [[ -n "$before" ]]; then
    times[before-still]+=" $(frame_ms "$before")"
    times[before-dragging]+=" $(frame_ms "$before" dragging)"
  fi
  times[f3d-short]+=" $(f3d_ms $short)"
  times[f3d-long]+=" $(f3d_ms $long)"
done
declare -A ms
for name in "${!times[@]}"; do ms[$name]=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median); done
f3d_drag=$(awk -v s="${ms[f3d-short]}" -v l="${ms[f3d-long]}" -v n=$((long - short)) 'BEGIN { printf "%.1f", (l - s) / n }')
against_f3d=$(ratio "${ms[dragging]}" "$f3d_drag")
section=$(
  echo "## A big model dragged"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg) at the end, $runs rounds (the median), $(nproc) cores, $(f3d --version 2>/dev/null | head -n1)."
  echo "A generated scene of $(sed -n 's/^World.obj: [0-9]* vertices, \([0-9]*\) triangles$/\1/p' "$work/scene/gen.log") triangles at $size; model mode's frames from \`--frame-times\`, dragging with the left button held and the pointer moved by xdotool; f3d's drag frame from played-back drags of $short and $long moves."
  echo
  echo "| Run | Frame (ms) |"
  echo "|---|---|"
  echo "| \`vantrel-model --size $size\`, still (the full model) | ${ms[still]} |"
  echo "| \`vantrel-model --size $size\`, dragging (the lighter copy) | ${ms[dragging]} |"
  if [[ -n "$before" ]]; then
    echo "| before ($before), still | ${ms[before-still]} |"
    echo "| before, dragging | ${ms[before-dragging]} |"
  fi
  echo "| f3d, a frame of a drag at ${size/x/ x } | $f3d_drag |"
  echo "| dragging / f3d's drag frame (goal <= 0.3) | $against_f3d ($(goal "$against_f3d" 0.3)) |"
)
printf '%s\n' "$section" >"$work/section.md"
replace_section "<!-- drag: written by bench/drag.sh -->" "<!-- /drag -->" "$work/section.md"
echo "$section"
