#!/usr/bin/env bash
# A new model in vantrel-view's running window, the tall post shown first,
# without the ground, each picture saved with P and measured. Models
# dropped on it (tests/support/XdndDrop.cpp drops them over XDND, as a file
# manager does):
#   shows       a long car dropped is converted through the cache and shown
#               framed anew (wider than high, in the middle), the window
#               titled by its file name; the cache holds its scene;
#   several     three files dropped: the first is shown, one line names the
#               other two;
#   folder      a folder dropped: one line says so, on standard error and in
#               the title, and the picture shown stays, pixel for pixel;
#   missing     a file gone before it is read: the same;
#   unconvertible  a file no converter reads: the same;
# and the model followed as it is saved (the post, then the long car
# written where it was):
#   in_place    rewritten in place: the car shows, the camera where the user
#               turned it (Home then frames it otherwise);
#   renamed     a new file renamed over it: the car shows;
#   invalid     made invalid: one line says why, in the title too, the post
#               stays; then fixed: the car shows;
#   deleted     removed: the post stays, the title says it is waited for;
#               saved again: the car shows;
#   slow_writer half the car, a pause, the rest, in one open file: the post
#               stays through the pause (the half file is never read), then
#               the car shows;
#   mtl         the cube's MTL given another colour: the picture changes,
#               the cube's box does not;
#   no_watch    with --no-watch the car written in place is not shown;
# and the window's conversion options (--up z, --front x, --texture IMAGE,
# --flat) carried to the models it converts later, whose scenes are then
# those `vantrel-view --print-scene OPTION MODEL` finds in the cache, none
# made anew:
#   dropped_*   the car dropped on the window;
#   followed_*  the car written over the model followed;
# and in each case the viewer runs on, and quits with status 0.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
export XDG_CACHE_HOME=$work/cache
# The cache's scenes are read-only: made writable to be removed.
trap 'chmod -R u+w "$work" 2>/dev/null; test_env_cleanup' EXIT

"$VANTREL_MODEL_TEST" model tall "$work/post.obj"
"$VANTREL_MODEL_TEST" model car "$work/car.obj"
"$VANTREL_MODEL_TEST" model sphere "$work/sphere.obj"
mkdir "$work/a folder"
printf 'not a model at all\n' >"$work/notes.stl"
# A 2 x 2 uncompressed TGA for the ground: red, green / blue, white.
printf '\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x18\x20' >"$work/ground.tga"
printf '\x00\x00\xff\x00\xff\x00\xff\x00\x00\xff\xff\xff' >>"$work/ground.tga"

# view_start RUN [MODEL [OPTION...]]: vantrel-view on MODEL (the post) in a
# window, with $work/RUN its working folder; the window's id in $window
# once it is up.
view_start() {
  mkdir "$work/$1"
  RUN=$work/$1
  VIEWER_LOG=$RUN.out
  VIEWER_ERRLOG=$RUN.err
  (cd "$RUN" && exec "$view" --no-ground --size 320x240 "${@:3}" "${2:-$work/post.obj}") >"$VIEWER_LOG" \
    2>"$VIEWER_ERRLOG" &
  VIEWER_PID=$!
  window=""
  for _ in $(seq 1 400); do
    window=$(xdotool search --all --pid "$(pgrep -P "$VIEWER_PID" | head -n1)" --name '^Vantrel - ' 2>/dev/null |
      head -n1) || true
    [[ -n "$window" ]] && break
    kill -0 "$VIEWER_PID" 2>/dev/null || fail "$1: vantrel-view ended before its window opened"
    sleep 0.05
  done
  [[ -n "$window" ]] || fail "$1: no window within 20 s"
}

# save: P pressed; waits for its "saved vantrel-N.png" line, the file in $saved.
save() {
  local before after
  before=$(grep -c '^saved ' "$VIEWER_LOG" || true)
  xdotool mousemove --window "$window" 5 5 key p
  for _ in $(seq 1 200); do
    after=$(grep -c '^saved ' "$VIEWER_LOG" || true)
    ((after > before)) && break
    sleep 0.05
  done
  ((after == before + 1)) || fail "no 'saved' line within 10 s of P"
  saved=$RUN/vantrel-$after.png
}

# saved_differs_from PICTURE: P again until its picture differs from
# PICTURE (for at most 20 s); false when it never did. The last in $saved.
saved_differs_from() {
  for _ in $(seq 1 40); do
    save
    "$VANTREL_MODEL_TEST" same "$1" "$saved" 2>/dev/null || return 0
    sleep 0.5
  done
  return 1
}

# drop FILE...: the files dropped on the window, which must take them.
drop() {
  "$VANTREL_XDND_DROP" "$window" "$@" || fail "the window did not take the drop of $*"
}

# title_becomes TEXT [start]: the window's title is TEXT (or starts with it)
# within 20 s.
title_becomes() {
  local title=""
  for _ in $(seq 1 400); do
    title=$(xdotool getwindowname "$window" 2>/dev/null) || true
    [[ "$title" == "$1" || ("${2:-}" == start && "$title" == "$1"*) ]] && return 0
    sleep 0.05
  done
  why="the title is '$title', not '$1'"
  return 1
}

# wide FILE: the model's box in the picture is half as wide again as it is
# high, as the car's is (the post's is higher than wide), and centred.
wide() {
  local w h left top right bottom
  read -r w h left top right bottom <<<"$("$VANTREL_MODEL_TEST" box "$1")" || { why="$1 shows no model"; return 1; }
  ((2 * (right - left) > 3 * (bottom - top))) ||
    { why="the model's box ($left,$top)-($right,$bottom) is not the car's"; return 1; }
  local dx=$((left + right + 1 - w))
  ((dx * dx * 100 <= w * w)) || { why="the car is not in the middle: ($left,$top)-($right,$bottom)"; return 1; }
}

# quits: Escape ends the viewer and vantrel-view with status 0.
quits() {
  xdotool mousemove --window "$window" 5 5 key Escape
  local status=0
  wait "$VIEWER_PID" || status=$?
  VIEWER_PID=""
  ((status == 0)) || { why="vantrel-view ended with status $status"; return 1; }
}

shows() {
  view_start shows
  title_becomes "Vantrel - post.obj" || return 1
  save
  ! wide "$saved" || { why="the post's picture passes for the car's"; return 1; }
  drop "$work/car.obj"
  title_becomes "Vantrel - car.obj" || return 1
  save
  wide "$saved" || return 1
  [[ $(find "$XDG_CACHE_HOME/vantrel" -name World.obj | wc -l) -ge 2 ]] || { why="the car's scene is not in the cache"; return 1; }
  quits
}

several() {
  view_start several
  drop "$work/car.obj" "$work/sphere.obj" "$work/a folder"
  title_becomes "Vantrel - car.obj" || return 1
  says "$VIEWER_ERRLOG" "3 files dropped; showing car.obj, not sphere.obj, a folder" ||
    { why="no line names the files not shown"; return 1; }
  save
  wide "$saved" || return 1
  quits
}

# refused NAME FILE REASON: FILE dropped is refused with one line ending in
# REASON, on standard error and in the title; the picture stays.
refused() {
  view_start "$1"
  title_becomes "Vantrel - post.obj" || return 1
  save
  local before=$saved
  drop "$2"
  title_becomes "Vantrel - $2: $3" start || return 1
  [[ $(grep -c . "$VIEWER_ERRLOG" || true) -eq 2 ]] && says "$VIEWER_ERRLOG" "vantrel-view: $2: $3" ||
    { why="standard error is not the conversion's line and one line for $2: $(cat "$VIEWER_ERRLOG")"; return 1; }
  save
  "$VANTREL_MODEL_TEST" same "$before" "$saved" || { why="the picture changed"; return 1; }
  quits
}

folder() { refused folder "$work/a folder" "is a folder"; }
missing() { refused missing "$work/gone.obj" "No such file or directory"; }
unconvertible() { refused unconvertible "$work/notes.stl" "cannot read the model"; }

# ---- the model followed as it is saved ----

# watched RUN [OPTION...]: RUN's own model.obj, the post, in the window; its
# first picture in $first.
watched() {
  mkdir -p "$work/models/$1"
  model=$work/models/$1/model.obj
  cp "$work/post.obj" "$model"
  view_start "$1" "$model" "${@:2}"
  title_becomes "Vantrel - model.obj" || return 1
  save
  first=$saved
}

# shows_car: within 20 s a saved picture is the car's.
shows_car() {
  for _ in $(seq 1 40); do
    save
    wide "$saved" 2>/dev/null && return 0
    sleep 0.5
  done
  wide "$saved"
}

# still_post: the picture is still the first one.
still_post() {
  save
  "$VANTREL_MODEL_TEST" same "$first" "$saved" || { why="the post's picture changed"; return 1; }
}

in_place() {
  watched in_place || return 1
  xdotool mousemove --window "$window" 5 5 keydown Left sleep 0.4 keyup Left
  save
  local turned=$saved
  cat "$work/car.obj" >"$model"
  for _ in $(seq 1 40); do
    save
    "$VANTREL_MODEL_TEST" same "$turned" "$saved" 2>/dev/null || break
    sleep 0.5
  done
  local kept=$saved
  xdotool mousemove --window "$window" 5 5 key Home
  save
  wide "$saved" || return 1
  ! "$VANTREL_MODEL_TEST" same "$kept" "$saved" 2>/dev/null ||
    { why="the car was framed anew, not seen from where the camera was turned"; return 1; }
  quits
}

renamed() {
  watched renamed || return 1
  cp "$work/car.obj" "$work/models/renamed/.model.obj.new"
  mv "$work/models/renamed/.model.obj.new" "$model"
  shows_car || return 1
  quits
}

invalid() {
  watched invalid || return 1
  printf 'v 0 0 0\nv 1 0 0\nf 1 2 7\n' >"$model"
  title_becomes "Vantrel - $model: " start || return 1
  still_post || return 1
  cat "$work/car.obj" >"$model"
  shows_car || return 1
  title_becomes "Vantrel - model.obj" || return 1
  quits
}

deleted() {
  watched deleted || return 1
  rm "$model"
  title_becomes "Vantrel - model.obj: waiting" start || return 1
  still_post || return 1
  cp "$work/car.obj" "$model"
  shows_car || return 1
  quits
}

slow_writer() {
  watched slow_writer || return 1
  local size half
  size=$(stat -c %s "$work/car.obj")
  half=$((size / 2))
  local said
  said=$(grep -c . "$VIEWER_ERRLOG" || true)
  { head -c "$half" "$work/car.obj"; sleep 3; tail -c +"$((half + 1))" "$work/car.obj"; } >"$model" &
  local writer=$!
  sleep 1.5
  still_post || return 1
  wait "$writer"
  shows_car || return 1
  [[ $(grep -c . "$VIEWER_ERRLOG" || true) == "$said" ]] ||
    { why="a line was said about the half-written file: $(tail -n 1 "$VIEWER_ERRLOG")"; return 1; }
  quits
}

mtl() {
  mkdir -p "$work/models/mtl"
  model=$work/models/mtl/cube.obj
  printf 'newmtl paint\nKd 0.8 0.1 0.1\n' >"$work/models/mtl/cube.mtl"
  { echo "mtllib cube.mtl"; echo "usemtl paint"; cube; } >"$model"
  view_start mtl "$model"
  title_becomes "Vantrel - cube.obj" || return 1
  save
  first=$saved
  printf 'newmtl paint\nKd 0.1 0.2 0.8\n' >"$work/models/mtl/cube.mtl"
  saved_differs_from "$first" || { why="the new colour did not show"; return 1; }
  [[ $("$VANTREL_MODEL_TEST" box "$first") == $("$VANTREL_MODEL_TEST" box "$saved") ]] ||
    { why="the cube moved: $("$VANTREL_MODEL_TEST" box "$first") then $("$VANTREL_MODEL_TEST" box "$saved")"; return 1; }
  quits
}

no_watch() {
  watched no_watch --no-watch || return 1
  cat "$work/car.obj" >"$model"
  sleep 2
  still_post || return 1
  quits
}

# ---- the window's conversion options, carried ----

# scenes: how many scenes the cache holds.
scenes() { find "$XDG_CACHE_HOME/vantrel" -name World.obj | wc -l; }

# converted_as MODEL OPTION...: the scene of MODEL the window shows is the
# one vantrel-view makes with OPTION...: asked for it, the cache has it.
converted_as() {
  local model=$1 before
  shift
  before=$(scenes)
  (cd "$RUN" && "$view" --print-scene "$@" -- "$model" </dev/null | head -n 1 >/dev/null)
  [[ $(scenes) == "$before" ]] ||
    { why="$(basename "$model") was converted without $*: vantrel-view made its scene anew"; return 1; }
}

# dropped_as RUN OPTION...: the car dropped on a window started with OPTION...
dropped_as() {
  local run=$1
  shift
  local -x XDG_CACHE_HOME=$work/cache-$run
  view_start "$run" "$work/post.obj" "$@"
  title_becomes "Vantrel - post.obj" || return 1
  drop "$work/car.obj"
  title_becomes "Vantrel - car.obj" || return 1
  converted_as "$work/car.obj" "$@" || return 1
  quits
}

# followed_as RUN OPTION...: the car written over the model that a window
# started with OPTION... follows.
followed_as() {
  local run=$1
  shift
  local -x XDG_CACHE_HOME=$work/cache-$run
  watched "$run" "$@" || return 1
  cat "$work/car.obj" >"$model"
  saved_differs_from "$first" || { why="the car written did not show"; return 1; }
  converted_as "$model" "$@" || return 1
  quits
}

dropped_up() { dropped_as dropped_up --up z; }
dropped_front() { dropped_as dropped_front --front x; }
dropped_texture() { dropped_as dropped_texture --texture "$work/ground.tga"; }
dropped_flat() { dropped_as dropped_flat --flat; }
followed_up() { followed_as followed_up --up z; }
followed_flat() { followed_as followed_flat --flat; }

cases=(
  "drop|shows"
  "drop|several"
  "refused|folder"
  "refused|missing"
  "refused|unconvertible"
  "watch|in_place"
  "watch|renamed"
  "watch|invalid"
  "watch|deleted"
  "watch|slow_writer"
  "watch|mtl"
  "watch|no_watch"
  "options|dropped_up"
  "options|dropped_front"
  "options|dropped_texture"
  "options|dropped_flat"
  "options|followed_up"
  "options|followed_flat"
)
run_named_cases "new models in a running window: dropped ones framed anew, saved ones as the camera is"
