#!/usr/bin/env bash
# Turntables and piles of models, run by bench/run.sh after its rounds, with
# `make bench BENCH_ONLY=turntable`, or on its own; each time from launch to
# exit with every file written, the conversion included (the vantrel-view
# cache emptied before each run):
#   - a 72-frame 640 x 480 turntable (WebP) of a model of about a million
#     triangles against one --screenshot of it (goal: at most 3 times);
#   - the same 72 angles as f3d's users script them, 72 `f3d --output` runs
#     with --camera-azimuth-angle 0, 5, ... 355 (goal: the turntable at most
#     0.1 times that);
#   - 20 models in one `vantrel-view --screenshot FOLDER` command against 20
#     separate commands (goal: at most 0.5 times).
# Writes its section of bench/RESULTS.md between its markers.
#
# Usage: bench/turntable.sh [BUILD_DIR]
# Environment: BENCH_RUNS (rounds, default 1: the f3d row alone takes minutes),
# TURNTABLE_TRIANGLES (default 1000000), TURNTABLE_MODELS (default 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/shared.sh"
build=$(cd "${1:-$root/build}" && pwd)
runs=${BENCH_RUNS:-1}
triangles=${TURNTABLE_TRIANGLES:-1000000}
models=${TURNTABLE_MODELS:-20}
work=$build/bench/turntable
launch=$build/bench/vantrel-bench-launch
view=$build/tools/view/vantrel-view
gen=$build/tools/gen-scene/vantrel-gen-scene
size=640x480 frames=72 step=5
for tool in "$launch" "$view" "$gen"; do
  [[ -x "$tool" ]] || { echo "bench: $tool is missing; build first (make build)" >&2; exit 1; }
done
command -v f3d >/dev/null || { echo "bench: f3d is missing (make bench installs it)" >&2; exit 1; }
if [[ -z "${VANTREL_BENCH_IN_XVFB:-}" ]]; then
  VANTREL_BENCH_IN_XVFB=1 exec "$root/scripts/with-display" "$0" "$build"
fi

# The big model as binary PLY, and the pile: the sample gate, each copy's
# bytes made its own by a comment so that each is converted.
make_models() {
  mkdir -p "$work/big" "$work/pile"
  if [[ ! -s "$work/big/scene.ply" ]]; then
    (cd "$work/big" && "$gen" --triangles "$triangles" --world /dev/null --texture /dev/null --ply scene.ply) \
      >"$work/big/gen.log"
  fi
  cp "$root/data/models/gate.mtl" "$work/pile/"
  for ((i = 1; i <= models; i++)); do
    { cat "$root/data/models/gate.obj"; echo "# copy $i"; } >"$work/pile/gate$i.obj"
  done
}

# timed NAME CHECK -- COMMAND...: launch to exit of COMMAND, run in $work
# with an empty vantrel-view cache, in ms on standard output; CHECK (a
# command) must then hold, or the figure is nan. The GL driver's shader
# cache beside it stays, warm, as a user's does.
timed() {
  local name=$1 check=$2 line
  shift 3
  rm -rf "$work/cache/vantrel" "$work/out"
  mkdir -p "$work/out"
  if line=$(XDG_CACHE_HOME=$work/cache "$launch" --dir "$work" --exit --timeout 3600 -- "$@") && eval "$check"; then
    sed -n 's/.*startup_ms=\([0-9.]*\).*/\1/p' <<<"$line"
  else
    echo "bench: $name failed" >&2
    echo nan
  fi
}

f3d_angles() {
  local a
  for ((a = 0; a < frames; a++)); do
    f3d --output "out/f3d-$a.png" --resolution "${size/x/,}" --camera-azimuth-angle $((a * step)) big/scene.ply ||
      return 1
  done
}

separate_commands() {
  local m
  for m in "$work"/pile/*.obj; do
    "$view" --size "$size" --screenshot "out/$(basename "$m" .obj).png" "$m" || return 1
  done
}

count_pngs() { [[ $(find "$work/out" -name '*.png' | wc -l) == "$1" ]]; }



make_models
export -f f3d_angles separate_commands
export work view size frames step
declare -A times
echo "bench: turntable rows: warming the caches"
timed warm-view 'count_pngs 1' -- "$view" --size "$size" --screenshot out/shot.png big/scene.ply >/dev/null
timed warm-f3d 'count_pngs 1' -- f3d --output out/f3d.png --resolution "${size/x/,}" big/scene.ply >/dev/null
# shellcheck disable=SC2016 # the checks and the loops expand where they run
for ((r = 1; r <= runs; r++)); do
  echo "bench: turntable rows, round $r/$runs" >&2
  times[turntable]+=" $(timed turntable '[[ -s $work/out/spin.webp ]]' -- \
    "$view" --size "$size" --turntable out/spin.webp big/scene.ply)"
  times[shot]+=" $(timed shot 'count_pngs 1' -- "$view" --size "$size" --screenshot out/shot.png big/scene.ply)"
  times[one]+=" $(timed one "count_pngs $models" -- "$view" --size "$size" --screenshot out "$work"/pile/*.obj)"
  times[separate]+=" $(timed separate "count_pngs $models" -- bash -c 'cd "$work" && separate_commands')"
  times[f3d]+=" $(timed f3d "count_pngs $frames" -- bash -c 'cd "$work" && f3d_angles')"
done
declare -A ms
for name in turntable shot one separate f3d; do ms[$name]=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median); done
against_shot=$(ratio "${ms[turntable]}" "${ms[shot]}")
against_f3d=$(ratio "${ms[turntable]}" "${ms[f3d]}")
against_separate=$(ratio "${ms[one]}" "${ms[separate]}")
section=$(
  echo "## Turntables and piles of models"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg) at the end, $runs rounds (the median), $(nproc) cores, $(f3d --version 2>/dev/null | head -n1)."
  echo "Launch to exit with every file written, from an empty vantrel-view cache (the conversion included). The big model: $(sed -n 's/.*: [0-9]* vertices, \([0-9]*\) triangles$/\1/p' "$work/big/gen.log" | head -n1) triangles, binary PLY; the pile: $models copies of data/models/gate.obj, each of its own bytes."
  echo
  echo "| Run | Time (ms) |"
  echo "|---|---|"
  echo "| \`vantrel-view --size $size --turntable spin.webp\` ($frames frames) | ${ms[turntable]} |"
  echo "| \`vantrel-view --size $size --screenshot shot.png\` | ${ms[shot]} |"
  echo "| $frames \`f3d --output --resolution ${size/x/,} --camera-azimuth-angle A\`, A = 0, $step, ... | ${ms[f3d]} |"
  echo "| \`vantrel-view --size $size --screenshot FOLDER\` of the $models models | ${ms[one]} |"
  echo "| $models \`vantrel-view --size $size --screenshot\` commands, one per model | ${ms[separate]} |"
  echo "| turntable / screenshot (goal <= 3) | $against_shot ($(goal "$against_shot" 3)) |"
  echo "| turntable / $frames f3d runs (goal <= 0.1) | $against_f3d ($(goal "$against_f3d" 0.1)) |"
  echo "| one command / $models commands (goal <= 0.5) | $against_separate ($(goal "$against_separate" 0.5)) |"
)
printf '%s\n' "$section" >"$work/section.md"
replace_section "<!-- turntable: written by bench/turntable.sh -->" "<!-- /turntable -->" "$work/section.md"
echo "$section"
