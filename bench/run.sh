#!/usr/bin/env bash
# `make bench`: times vantrel, the floor program and f3d on scenes of about
# 100 thousand to 4 million triangles, all under one Xvfb, round after round
# so that every program sees the same machine; then bench/report.sh writes
# bench/RESULTS.md and bench/results.png.
#
# Vantrel runs three ways on every scene: untouched (the light still), with a
# light key held (the light moves every frame), and with its camera turned to
# look at about a quarter of the scene. The floor ignores input: it draws both
# passes whole every frame, so one run of it serves all three.
#
# Model mode (`vantrel-model --model . --frame-times`) runs on the same scene folder
# at scene mode's 640 x 480 and at its own default window, 1024 x 768; it
# frames the whole scene, where scene mode's camera sees part of it.
#
# vantrel-view runs on each scene's PLY as a user makes a picture with it,
# `vantrel-view --size 640x480 --screenshot OUT.png scene.ply`, timed from
# launch to exit with the PNG written: once without its scene cache (the
# conversion included) and once with the scene it cached before; f3d's
# `--output` of the same PLY at the same size is the measure. Both keep the
# GL driver's shader cache, which lives beside theirs under XDG_CACHE_HOME,
# warm from a run before the rounds, as f3d's is.
#
# vantrel-thumbnail makes a file manager's 256-pixel thumbnail of the same
# PLY (`vantrel-thumbnail -s 256 scene.ply OUT.png`: converted and drawn, no
# cache), timed from launch to exit with the PNG written, against f3d's
# `--output` at 256 x 256.
#
# The big-model rows time the same vantrel-view command and f3d on big files
# in the formats big models come in: OBJ text, binary STL and binary PLY of
# the same generated mesh at about 1, 2.2 and 4 million triangles (made in
# the work folder, never kept in the tree). vantrel-view runs cold (its
# cache removed before each round) and then warm (on what the cold run just
# cached); both are followed through their process tree for memory: the
# largest process, and the converter's peak plus its importing child's,
# against the World.obj it wrote. They have rounds of their own, after the
# others, and a table of their own in RESULTS.md.
#
# Usage: bench/run.sh [BUILD_DIR]
# Environment: BENCH_RUNS (rounds, default 5), BENCH_SIZES (triangle counts,
# default "100000 1000000 4000000"), BENCH_LARGE=1 (adds 16 million),
# BENCH_BEFORE (another vantrel binary, run the same three ways as "before"),
# BENCH_ONLY=thumbnail (only the thumbnail rows and their f3d measure, their
# medians printed, RESULTS.md left as it is), BENCH_ONLY=turntable (only
# bench/turntable.sh's rows: turntables and piles of models, its section
# rewritten), BENCH_ONLY=drag (only bench/drag.sh's rows: a big model
# dragged, its section rewritten), BENCH_ONLY=idle (only bench/idle.sh's:
# a window left open). The big-model rows:
# BENCH_ONLY=big (only they, their table rewritten), BENCH_BIG_SIZES
# (default "1000000 2200000 4000000"), BENCH_BIG_FORMATS (default
# "obj stl ply"), BENCH_RUNS (default 3 for these rows), BENCH_BEFORE_VIEW
# (another vantrel-view, with its converter and viewer where it finds them,
# run cold and warm in the same rounds as "before").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/shared.sh"
build=$(cd "${1:-$root/build}" && pwd)
runs=${BENCH_RUNS:-5}
sizes=${BENCH_SIZES:-"100000 1000000 4000000"}
if [[ "${BENCH_LARGE:-0}" == 1 ]]; then sizes+=" 16000000"; fi
before=${BENCH_BEFORE:-}
work=$build/bench/work
launch=$build/bench/vantrel-bench-launch
floor=$build/bench/vantrel-floor
viewer=$build/vantrel
model_viewer=$build/vantrel-model
gen=$build/tools/gen-scene/vantrel-gen-scene
view=$build/tools/view/vantrel-view
thumbnail=$build/tools/thumbnail/vantrel-thumbnail
# A file manager's usual thumbnail size.
thumb_size=256
only=${BENCH_ONLY:-}
# Model mode's sizes: scene mode's window and f3d's picture (the figure the
# targets judge), and model mode's own default window.
model_sizes="640x480 1024x768"
# vantrel-view's pictures: the size of f3d's in every row (--resolution
# 640,480, scene mode's window), so that f3d's start-up is their measure.
shot_size=640x480

big_sizes=${BENCH_BIG_SIZES:-"1000000 2200000 4000000"}
big_formats=${BENCH_BIG_FORMATS:-"obj stl ply"}
big_runs=${BENCH_RUNS:-3}
before_view=${BENCH_BEFORE_VIEW:-}

for tool in "$launch" "$floor" "$viewer" "$model_viewer" "$gen" "$view" "$thumbnail" ${before:+"$before"} ${before_view:+"$before_view"}; do
  [[ -x "$tool" ]] || { echo "bench: $tool is missing; build first (make build)" >&2; exit 1; }
done
for tool in f3d gnuplot; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (make bench installs it)" >&2; exit 1; }
done

# One Xvfb for the whole measurement.
if [[ -z "${VANTREL_BENCH_IN_XVFB:-}" ]]; then
  VANTREL_BENCH_IN_XVFB=1 exec "$root/scripts/with-display" "$0" "$build"
fi

# A folder per scene, with the texture and the shaders the programs read.
prepare_scene() {
  local dir=$1 triangles=$2
  mkdir -p "$dir"
  if [[ ! -s "$dir/triangles" ]]; then
    (cd "$dir" && "$gen" --triangles "$triangles" --ply scene.ply) >"$dir/gen.log"
    sed -n 's/^World.obj: [0-9]* vertices, \([0-9]*\) triangles$/\1/p' "$dir/gen.log" >"$dir/triangles"
  fi
  cp "$root"/data/*.sh "$dir/"
}


# Frames per run: enough for a steady median, few where frames take a second.
frames_for() {
  if (($1 >= 10000000)); then echo "6 2"; elif (($1 >= 2000000)); then echo "8 3"
  elif (($1 >= 500000)); then echo "12 3"; else echo "25 5"; fi
}

# The three ways a viewer runs: the input sent once its first frames are in.
# The light key W moves the light 5 units along +x every frame it is held;
# 100 pixels of mouse motion turn the camera 30 degrees to the left, where
# its frustum holds about a quarter of a benchmark scene's triangles.
hold_light=(--input "xdotool keydown w" --release "xdotool keyup w")
turn_camera=(--input "xdotool mousemove_relative -- -100 0")

record_viewer() {  # record_viewer PROGRAM BINARY SIZE RUN DIR FRAMES SKIP
  local program=$1 binary=$2 size=$3 run=$4 dir=$5 frames=$6 skip=$7
  local common=(--dir "$dir" --after "evo " --frames "$frames" --skip "$skip")
  record "$program" "$size" "$run" -- "${common[@]}" -- "$binary"
  record "$program-light" "$size" "$run" -- "${common[@]}" "${hold_light[@]}" -- "$binary"
  record "$program-quarter" "$size" "$run" -- "${common[@]}" "${turn_camera[@]}" -- "$binary"
}

# Model mode on the scene folder at each size, its frame lines in milliseconds.
record_model() {  # record_model SIZE RUN DIR FRAMES SKIP
  local size=$1 run=$2 dir=$3 frames=$4 skip=$5 window
  for window in $model_sizes; do
    record "model-$window" "$size" "$run" -- --dir "$dir" --milliseconds --frames "$frames" --skip "$skip" \
      --timeout 1800 -- "$model_viewer" --model . --size "$window" --frame-times
  done
}

# A picture made and the program ended: the file must be a PNG.
is_png() {
  [[ -s "$1" && "$(head -c 4 "$1" | tail -c 3)" == PNG ]]
}

# Launch to exit of a program that writes the picture PNG; the figures count
# only when it wrote one.
record_shot() {  # record_shot PROGRAM SIZE RUN PNG DIR -- COMMAND...
  local program=$1 size=$2 run=$3 png=$4 dir=$5 line
  shift 6
  rm -f "$png"
  if line=$("$launch" --dir "$dir" --exit --timeout 1800 -- "$@") && is_png "$png"; then
    echo "$program $size $run $line" >>"$raw"
  else
    echo "bench: $program on $size failed in round $run (no PNG written?)" >&2
  fi
}

# vantrel-view's picture of the scene's PLY, its cache in CACHE (its size limit set
# high, so that no scene of the rounds is removed to make room for another).
view_command=(--size "$shot_size" --screenshot "$work/view.png" scene.ply)
record_view() {  # record_view PROGRAM SIZE RUN DIR CACHE
  local program=$1 size=$2 run=$3 dir=$4 cache=$5
  record_shot "$program" "$size" "$run" "$work/view.png" "$dir" -- \
    env XDG_CACHE_HOME="$cache" VANTREL_CACHE_MAX=100G "$view" "${view_command[@]}"
}

# The thumbnailer's picture of the scene's PLY, and f3d's at the same size.
record_thumbnail() {  # record_thumbnail SIZE RUN DIR
  local size=$1 run=$2 dir=$3
  record_shot thumbnail "$size" "$run" "$work/thumb.png" "$dir" -- \
    "$thumbnail" -s "$thumb_size" scene.ply "$work/thumb.png"
  record_shot f3d-thumb "$size" "$run" "$work/f3d-thumb.png" "$dir" -- \
    f3d --output "$work/f3d-thumb.png" --resolution "$thumb_size,$thumb_size" scene.ply
}

# ---- the big-model rows ----

# The mesh of about N triangles as scene.obj, scene.stl and scene.ply.
prepare_big() {
  local dir=$1 triangles=$2 format
  mkdir -p "$dir"
  for format in $big_formats; do [[ -s "$dir/scene.$format" ]] || rm -f "$dir/triangles"; done
  if [[ ! -s "$dir/triangles" ]]; then
    (cd "$dir" && "$gen" --triangles "$triangles" --world /dev/null --texture /dev/null \
      --obj scene.obj --stl scene.stl --ply scene.ply) >"$dir/gen.log"
    sed -n 's/^.*: [0-9]* vertices, \([0-9]*\) triangles$/\1/p' "$dir/gen.log" >"$dir/triangles"
  fi
}

# One timed picture of a big file: PROGRAM FORMAT SIZE RUN DIR -- COMMAND...;
# its line goes to $big_raw when the PNG was written.
big_png=
record_big() {
  local program=$1 format=$2 size=$3 run=$4 dir=$5 line
  shift 6
  rm -f "$big_png"
  if line=$("$launch" --dir "$dir" --exit --timeout 1800 --tree-memory vantrel-convert -- "$@") &&
    is_png "$big_png"; then
    echo "$program $format $size $run $line" >>"$big_raw"
  else
    echo "bench: $program on $size triangles of $format failed in round $run (no PNG written?)" >&2
    return 1
  fi
}

# The size of the World.obj a cold run left in CACHE, in MB (nan if none).
cached_world_mb() {
  local bytes
  bytes=$(find "$1/vantrel" -name World.obj -type f -printf '%s\n' 2>/dev/null | head -n1)
  if [[ -n "$bytes" ]]; then awk -v b="$bytes" 'BEGIN {printf "%.3f", b / 1048576}'; else echo nan; fi
}

# A vantrel-view (NAME: view or before) on FILE: cold, its cache removed
# first, then warm on the scene the cold run cached.
record_big_view() {  # record_big_view NAME BINARY FORMAT SIZE RUN DIR
  local name=$1 binary=$2 format=$3 size=$4 run=$5 dir=$6
  local cache=$work/big-cache-$name
  local command
  command=(env XDG_CACHE_HOME="$cache" "$binary" --size "$shot_size" --screenshot "$big_png" "scene.$format")
  rm -rf "$cache/vantrel"
  record_big "$name-cold" "$format" "$size" "$run" "$dir" -- "${command[@]}" || return 0
  echo "$name-world $format $size $run world_mb=$(cached_world_mb "$cache")" >>"$big_raw"
  record_big "$name-warm" "$format" "$size" "$run" "$dir" -- "${command[@]}" || true
}

# Before the rounds, every big file read once (into the page cache) and one
# file, the first size in the last format, drawn once by every program (the
# GL driver's shader caches, the same for every model, kept under each
# XDG_CACHE_HOME as f3d's is under its own); then
# BENCH_RUNS rounds of all of them, before and after taking turns to go
# first; RESULTS.md's table from their medians.
run_big() {
  local n format run dir first second
  big_raw=$work/big-raw.txt
  big_png=$work/big.png
  mkdir -p "$work"
  for n in $big_sizes; do
    echo "bench: making the big files of $n triangles"
    prepare_big "$work/big$n" "$n"
  done
  {
    echo "# date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "# cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') ($(nproc) cores)"
    echo "# renderer: $(glxinfo 2>/dev/null | sed -n 's/^OpenGL renderer string: //p')"
    echo "# f3d: $(f3d --version 2>/dev/null | head -n1)"
    echo "# load: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "# runs: $big_runs"
    if [[ -n "$before_view" ]]; then echo "# before: $before_view"; fi
    for n in $big_sizes; do
      echo "# triangles $n: $(cat "$work/big$n/triangles")"
      for format in $big_formats; do
        echo "# bytes $format $n: $(stat -c %s "$work/big$n/scene.$format")"
      done
    done
  } >"$big_raw"
  echo "bench: warming the caches"
  for n in $big_sizes; do
    for format in $big_formats; do
      cat "$work/big$n/scene.$format" >/dev/null
    done
  done
  n=${big_sizes%% *}
  format=${big_formats##* }
  record_big_view view "$view" "$format" "$n" 0 "$work/big$n"
  if [[ -n "$before_view" ]]; then record_big_view before "$before_view" "$format" "$n" 0 "$work/big$n"; fi
  record_big f3d "$format" "$n" 0 "$work/big$n" -- \
    f3d --output "$big_png" --resolution 640,480 "scene.$format" || true
  grep '^#' "$big_raw" >"$big_raw.new" && mv "$big_raw.new" "$big_raw"
  for ((run = 1; run <= big_runs; run++)); do
    for n in $big_sizes; do
      dir=$work/big$n
      for format in $big_formats; do
        echo "bench: round $run/$big_runs, $n triangles of $format"
        first=view second=before
        if ((run % 2 == 0)); then first=before second=view; fi
        for name in $first $second; do
          if [[ $name == view ]]; then record_big_view view "$view" "$format" "$n" "$run" "$dir"; fi
          if [[ $name == before && -n "$before_view" ]]; then
            record_big_view before "$before_view" "$format" "$n" "$run" "$dir"
          fi
        done
        record_big f3d "$format" "$n" "$run" "$dir" -- \
          f3d --output "$big_png" --resolution 640,480 "scene.$format" || true
      done
    done
  done
  echo "# load at end: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$big_raw"
  bash "$root/bench/report.sh" --big "$big_raw"
}

if [[ "$only" == turntable ]]; then
  exec bash "$root/bench/turntable.sh" "$build"
fi
if [[ "$only" == idle ]]; then
  exec bash "$root/bench/idle.sh" "$build"
fi
if [[ "$only" == drag ]]; then
  exec bash "$root/bench/drag.sh" "$build"
fi

if [[ "$only" == big ]]; then
  if awk '{exit !($1 > 1.0)}' /proc/loadavg; then
    echo "bench: warning: load average $(cut -d' ' -f1 /proc/loadavg); figures will be noisy" >&2
  fi
  run_big
  exit 0
fi

raw=$work/raw.txt
mkdir -p "$work"
: >"$raw"
echo "bench: preparing scenes in $work"
for n in $sizes; do prepare_scene "$work/s$n" "$n"; done
mkdir -p "$work/sample"
cp "$root"/data/World.obj "$root"/data/tex2.bmp "$root"/data/*.sh "$work/sample/"
# The cache of the re-views, made once per scene before the rounds, and the
# driver's shader cache of the first views. A vantrel-view without --size
# (no model mode) gets no rows.
# Only the thumbnail rows: the shader caches warmed by one run each, then the
# rounds, then their medians.
if [[ "$only" == thumbnail ]]; then
  for n in $sizes; do record_thumbnail "$n" 0 "$work/s$n"; done
  : >"$raw"
  for ((run = 1; run <= runs; run++)); do
    for n in $sizes; do
      echo "bench: round $run/$runs, $n triangles: thumbnails"
      record_thumbnail "$n" "$run" "$work/s$n"
    done
  done
  echo "# load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
  awk '/^#/ {next} {split($4, kv, "="); t[$1 " " $2] = t[$1 " " $2] " " kv[2]}
    END {for (k in t) print k ":" t[k] " ms"}' "$raw" | sort -k2n -k1
  exit 0
fi
rm -rf "$work/view-cached" "$work/view-first"
with_view=1
if ! "$view" --help | grep -q -e '--size'; then
  echo "bench: $view has no --size (not the model-mode vantrel-view); its rows are left out" >&2
  with_view=0
fi
for n in $sizes; do
  ((with_view)) || break
  echo "bench: caching the vantrel-view scene of $n triangles"
  for cache in view-cached view-first; do
    (cd "$work/s$n" && env XDG_CACHE_HOME="$work/$cache" VANTREL_CACHE_MAX=100G "$view" "${view_command[@]}") >/dev/null 2>&1 ||
      echo "bench: vantrel-view could not cache the scene of $n triangles" >&2
  done
done
# The first views start without vantrel-view's cache: it must be where they remove it.
if ((with_view)) && [[ ! -d "$work/view-cached/vantrel" ]]; then
  echo "bench: vantrel-view left no cache in XDG_CACHE_HOME/vantrel: a first view would not be told from a re-view" >&2
  exit 1
fi
short=2 long=12
write_drag "$work/drag-short.log" $short 320 240
write_drag "$work/drag-long.log" $long 320 240

record() {  # record PROGRAM SIZE RUN -- launcher arguments...
  local program=$1 size=$2 run=$3 line
  shift 4
  if line=$("$launch" "$@"); then
    echo "$program $size $run $line" >>"$raw"
  else
    echo "bench: $program on $size failed in round $run" >&2
  fi
}

{
  echo "# date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "# cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') ($(nproc) cores)"
  echo "# renderer: $(glxinfo 2>/dev/null | sed -n 's/^OpenGL renderer string: //p')"
  echo "# f3d: $(f3d --version 2>/dev/null | head -n1)"
  echo "# load: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "# drag: $short $long"
  if [[ -n "$before" ]]; then echo "# before: $before"; fi
} >>"$raw"
if awk '{exit !($1 > 1.0)}' /proc/loadavg; then
  echo "bench: warning: load average $(cut -d' ' -f1 /proc/loadavg); figures will be noisy" >&2
fi

for ((run = 1; run <= runs; run++)); do
  for n in $sizes; do
    dir=$work/s$n
    read -r frames skip < <(frames_for "$n")
    echo "bench: round $run/$runs, $n triangles"
    record_viewer vantrel "$viewer" "$n" "$run" "$dir" "$frames" "$skip"
    if [[ -n "$before" ]]; then record_viewer before "$before" "$n" "$run" "$dir" "$frames" "$skip"; fi
    record_model "$n" "$run" "$dir" "$frames" "$skip"
    if ((with_view)); then
      rm -rf "$work/view-first/vantrel"
      record_view view-shot-first "$n" "$run" "$dir" "$work/view-first"
      record_view view-shot-cached "$n" "$run" "$dir" "$work/view-cached"
    fi
    record_thumbnail "$n" "$run" "$dir"
    record floor "$n" "$run" -- --dir "$dir" --frames "$frames" --skip "$skip" -- "$floor"
    record_shot f3d "$n" "$run" "$work/f3d.png" "$dir" -- f3d --output "$work/f3d.png" --resolution 640,480 scene.ply
    for drag in short long; do
      record "f3d-$drag" "$n" "$run" -- --dir "$dir" --exit -- f3d --output "$work/f3d.png" \
        --resolution 640,480 --interaction-test-play="$work/drag-$drag.log" scene.ply
    done
  done
  # Running idle on the sample scene: CPU seconds per wall second over 10 s.
  record vantrel sample "$run" -- --dir "$work/sample" --after "evo " --frames 30 --skip 5 --cpu-seconds 10 -- "$viewer"
  if [[ -n "$before" ]]; then
    record before sample "$run" -- --dir "$work/sample" --after "evo " --frames 30 --skip 5 --cpu-seconds 10 -- "$before"
  fi
  record floor sample "$run" -- --dir "$work/sample" --frames 30 --skip 5 --cpu-seconds 10 -- "$floor"
done
echo "# load at end: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$raw"

bash "$root/bench/report.sh" "$raw" "$work"
run_big
# The looks, turntable, drag and idle rows write their own sections after the report.
bash "$root/bench/looks.sh" "$build"
bash "$root/bench/turntable.sh" "$build"
bash "$root/bench/drag.sh" "$build"
bash "$root/bench/idle.sh" "$build"
