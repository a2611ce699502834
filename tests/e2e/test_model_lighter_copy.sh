#!/usr/bin/env bash
# Model mode draws a lighter copy of a big model while the view moves and
# the full model once it stops: a sphere of 39,600 triangles in a 320x240
# window (more than its copy holds), on its ground, driven with xdotool,
# with --verbose, which says which of the two each change of detail draws.
#   camera  a left drag draws the copy ("moving: N of M triangles drawn",
#           N below M); Home, and with no more input the full model is
#           back ("still: M triangles drawn"): the window shows what P then
#           draws, and P's picture equals the first one, pixel for pixel;
#   light   the same while holding Z moves the light, K putting it back;
#   whole   in a 640x480 window the sphere is few triangles for its pixels:
#           a drag draws it whole ("moving: M of M triangles drawn").
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"

"$VANTREL_MODEL_TEST" model fine "$work/fine.obj"
mkdir "$work/fine"
"$VANTREL_CONVERT_BIN" --flat "$work/fine/tex2.bmp" "$work/fine.obj" "$work/fine/World.obj" >/dev/null ||
  fail "the sphere did not convert"

# start RUN [SIZE]: the viewer on the sphere in a 320x240 window (or SIZE),
# $work/RUN its working folder; the window's id in $window once it is up.
start() {
  mkdir "$work/$1"
  RUN=$work/$1
  VIEWER_LOG=$RUN.out
  VIEWER_ERRLOG=$RUN.err
  (cd "$RUN" && exec "$VANTREL_BIN" --model "$work/fine" --size "${2:-320x240}" --verbose) >"$VIEWER_LOG" \
    2>"$VIEWER_ERRLOG" &
  VIEWER_PID=$!
  window=""
  for _ in $(seq 1 200); do
    window=$(xdotool search --all --pid "$VIEWER_PID" --name '^Vantrel - ' 2>/dev/null | head -n1) || true
    [[ -n "$window" ]] && break
    sleep 0.05
  done
  [[ -n "$window" ]] || fail "$1: no window within 10 s"
}

lines() { grep -c "^$1" "$VIEWER_LOG" || true; }

# save: P, and its "saved" line awaited; the picture's path in $saved.
save() {
  local before after
  before=$(lines saved)
  xdotool mousemove --window "$window" 5 5 key p
  for _ in $(seq 1 200); do
    after=$(lines saved)
    ((after > before)) && break
    sleep 0.05
  done
  ((after > before)) || fail "no 'saved' line within 10 s of P"
  saved=$RUN/$(grep '^saved ' "$VIEWER_LOG" | tail -n1 | cut -d' ' -f2)
}

# moved_lightly MOVE: MOVE (a function) again until the viewer says it drew
# the copy (it is made after the first frame, on a thread); false when it
# never did within 20 s.
moved_lightly() {
  for _ in $(seq 1 40); do
    "$1"
    (($(lines moving:) > 0)) && return 0
    sleep 0.5
  done
  return 1
}

# wait_for PREFIX COUNT: until more than COUNT lines start with PREFIX.
wait_for() {
  for _ in $(seq 1 100); do
    (($(lines "$1") > $2)) && return 0
    sleep 0.05
  done
  return 1
}

# settled KEY FIRST: once the copy has given way to the full model, KEY
# (which puts the view back) draws the copy again, and then, with no more
# input, the full model; the window shows what P then draws, and P's
# picture equals FIRST.
settled() {
  wait_for still: 0 || { why="no 'still:' line within 5 s of the motion"; return 1; }
  sleep 0.3
  local moving still light full
  moving=$(lines moving:) still=$(lines still:)
  xdotool mousemove --window "$window" 5 5 key "$1"
  wait_for moving: "$moving" || { why="$1 did not draw the copy"; return 1; }
  wait_for still: "$still" || { why="no 'still:' line within 5 s of $1"; return 1; }
  read -r _ light _ full _ < <(grep '^moving: ' "$VIEWER_LOG" | tail -n1)
  ((light < full)) || { why="the copy drew $light of $full triangles"; return 1; }
  [[ "$(grep '^still: ' "$VIEWER_LOG" | tail -n1)" == "still: $full triangles drawn" ]] ||
    { why="the still line is not of $full triangles"; return 1; }
  viewer_screenshot "$RUN/shown.ppm" "$window"
  save
  viewer_screenshot "$RUN/after-p.ppm" "$window"
  cmp -s "$RUN/shown.ppm" "$RUN/after-p.ppm" || { why="the window after the motion is not the full model"; return 1; }
  "$VANTREL_MODEL_TEST" same "$2" "$saved" || { why="P after the motion is not the first picture"; return 1; }
  echo "  $(grep '^moving: ' "$VIEWER_LOG" | tail -n1); then $(grep '^still: ' "$VIEWER_LOG" | tail -n1)"
  xdotool key Escape
  viewer_wait_exit 5 || { why="Escape did not end the viewer with status 0"; return 1; }
}

drag() {
  xdotool mousemove --window "$window" 160 120 mousedown 1
  for _ in 1 2 3 4; do xdotool mousemove_relative -- 6 0; done
  xdotool mouseup 1
}

hold_z() {
  xdotool mousemove --window "$window" 5 5 keydown z
  sleep 0.3
  xdotool keyup z
}

camera() {
  start camera
  save
  local first=$saved
  moved_lightly drag || { why="a drag never drew the copy"; return 1; }
  settled Home "$first"
}

light() {
  start light
  save
  local first=$saved
  moved_lightly hold_z || { why="holding Z never drew the copy"; return 1; }
  settled k "$first"
}

whole() {
  start whole 640x480
  moved_lightly drag || { why="a drag never said what it drew"; return 1; }
  local line
  line=$(grep '^moving: ' "$VIEWER_LOG" | tail -n1)
  [[ $line =~ ^moving:\ ([0-9]+)\ of\ ([0-9]+)\ triangles ]] || { why="said: $line"; return 1; }
  ((BASH_REMATCH[1] == BASH_REMATCH[2])) || { why="drew a copy: $line"; return 1; }
  echo "  $line"
  xdotool key Escape
  viewer_wait_exit 5 || { why="Escape did not end the viewer with status 0"; return 1; }
}

cases=("drag|camera" "light keys|light" "few triangles a pixel|whole")
run_named_cases "ok: the copy drawn while moving, the full model once still"
