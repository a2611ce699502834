#!/usr/bin/env bash
# The cost of a model's own looks, run by bench/run.sh after its rounds or on
# its own: model mode's frame time with a textured model of about a million
# triangles against the same model untextured (goal: at most 1.1 times), and
# World.obj's bytes per triangle with the looks (`vantrel-convert
# --materials`: each position once, texture coordinates per corner) against
# the one-colour layout (`--flat`: six copies of every vertex's corner
# coordinates). Writes its section of bench/RESULTS.md between its markers.
#
# Usage: bench/looks.sh [BUILD_DIR]
# Environment: BENCH_RUNS (rounds, default 5), LOOKS_GRID (the grid's side in
# quads; 708 makes 1.0 million triangles).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${BENCH_RUNS:-5}
grid=${LOOKS_GRID:-708}
work=$build/bench/looks
launch=$build/bench/vantrel-bench-launch
viewer=$build/vantrel-model
convert=$build/tools/convert/vantrel-convert
window=1024x768
frames=12 skip=3
for tool in "$launch" "$viewer" "$convert"; do
  [[ -x "$tool" ]] || { echo "bench: $tool is missing; build first (make build)" >&2; exit 1; }
done
if [[ -z "${VANTREL_BENCH_IN_XVFB:-}" ]]; then
  VANTREL_BENCH_IN_XVFB=1 exec "$root/scripts/with-display" "$0" "$build"
fi

# A rolling surface of grid x grid quads, two triangles each, with texture
# coordinates repeating the ground's stone texture every 32 quads: once with
# them and its texture, once without.
make_models() {
  mkdir -p "$work"
  [[ -s "$work/textured.obj" ]] && return
  bmptopnm "$root/data/tex2.bmp" 2>/dev/null | pnmtopng >"$work/stone.png"
  printf 'newmtl stone\nKd 1 1 1\nmap_Kd stone.png\n' >"$work/textured.mtl"
  awk -v n="$grid" -v with_uv=1 -f - >"$work/textured.obj" <<'AWK'
BEGIN {
  if (with_uv) print "mtllib textured.mtl\nusemtl stone"
  for (j = 0; j <= n; j++) for (i = 0; i <= n; i++) {
    x = i / n * 10 - 5; z = j / n * 10 - 5
    printf "v %.5f %.5f %.5f\n", x, 0.3 * sin(3 * x) * cos(2 * z) + 0.5, z
    if (with_uv) printf "vt %.5f %.5f\n", i / 32, j / 32
  }
  for (j = 0; j < n; j++) for (i = 0; i < n; i++) {
    a = j * (n + 1) + i + 1; b = a + 1; c = a + n + 1; d = c + 1
    if (with_uv) printf "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, c, c, d, d, a, a, d, d, b, b
    else printf "f %d %d %d\nf %d %d %d\n", a, c, d, a, d, b
  }
}
AWK
  grep -v -e '^vt ' -e '^mtllib' -e '^usemtl' "$work/textured.obj" | sed 's|/[0-9]*||g' >"$work/plain.obj"
}

convert_models() {
  local name
  for name in textured plain; do
    mkdir -p "$work/$name" "$work/$name-flat"
    "$convert" --materials "$work/$name/tex2.bmp" "$work/$name.obj" "$work/$name/World.obj" >"$work/$name.log"
    "$convert" --flat "$work/$name-flat/tex2.bmp" "$work/$name.obj" "$work/$name-flat/World.obj" >>"$work/$name.log"
  done
}

# The median of the launcher's frame_ms over the rounds.
frame_ms() {
  local dir=$1 r line values=()
  for ((r = 1; r <= runs; r++)); do
    line=$("$launch" --dir "$dir" --milliseconds --frames "$frames" --skip "$skip" --timeout 1800 -- \
      "$viewer" --model . --size "$window" --frame-times)
    values+=("$(sed -n 's/.*frame_ms=\([0-9.]*\).*/\1/p' <<<"$line")")
  done
  printf '%s\n' "${values[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

triangles() { sed -n 's/.*World.obj: [0-9]* vertices, \([0-9]*\) triangles.*/\1/p' "$1" | head -n1; }
bytes_per_triangle() { awk -v b="$(stat -c %s "$1")" -v t="$2" 'BEGIN { printf "%.1f", b / t }'; }

make_models
convert_models
n=$(triangles "$work/textured.log")
echo "bench: looks: model mode's frame at $window, $n triangles, $runs rounds"
textured=$(frame_ms "$work/textured")
plain=$(frame_ms "$work/plain")
flat=$(frame_ms "$work/textured-flat")
ratio=$(awk -v a="$textured" -v b="$plain" 'BEGIN { printf "%.2f", a / b }')
goal=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.1 ? "met" : "not met") }')
section=$(
  echo "## A model's own looks"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg) at the end, $runs rounds of $frames frames after $skip (the median of the launcher's per-round figures)."
  echo "A rolling surface of $n triangles, converted with \`vantrel-convert --materials\` and drawn by \`vantrel --model DIR --size $window --frame-times\`:"
  echo
  echo "| Model | Frame (ms) |"
  echo "|---|---|"
  echo "| textured (one 1024 x 1024 PNG, repeating, mipmapped) | $textured |"
  echo "| untextured (its material's colour) | $plain |"
  echo "| the same surface in one colour (\`--flat\`, before the looks) | $flat |"
  echo "| textured / untextured (goal <= 1.1) | $ratio ($goal) |"
  echo
  echo "World.obj's bytes per triangle, the one-colour layout (\`--flat\`) against the looks (\`--materials\`):"
  echo
  echo "| Model | --flat | --materials |"
  echo "|---|---|---|"
  for name in textured plain; do
    echo "| $name surface | $(bytes_per_triangle "$work/$name-flat/World.obj" "$n") | $(bytes_per_triangle "$work/$name/World.obj" "$n") |"
  done
)
printf '%s\n' "$section" >"$work/section.md"
source "$root/bench/shared.sh"
replace_section "<!-- looks: written by bench/looks.sh -->" "<!-- /looks -->" "$work/section.md"
echo "$section"
