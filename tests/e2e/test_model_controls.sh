#!/usr/bin/env bash
# Model mode in a real window (vantrel --model DIR --size 640x480) driven
# with xdotool as a user drives it, each picture saved with the screenshot
# key and measured in the PNG it leaves (--no-ground: the model is every
# pixel that is not sky):
#   pointer_free  the pointer is not grabbed: it goes where it is moved, out
#                 of the window too;
#   screenshot    P saves vantrel-1.png in the working folder, the window's
#                 size, says so on standard output, and shows the model framed;
#   orbit         a left drag turns the view round the model: the picture
#                 changes, the model stays in the middle;
#   zoom          the wheel brings it closer: its box grows, still in the middle;
#   home          Home (and F12 to save) gives the first picture back, pixel
#                 for pixel;
#   escape        a quick tap of Escape quits with status 0 within 5 s, the
#                 saved pictures the only files left;
#   resize        a window made wider as it appears keeps the sphere round,
#                 drawn at the new size; a narrow one, framed again with
#                 Home, too;
#   close         closing the window quits with status 0;
#   destroyed     the window destroyed by another client (no window manager)
#                 quits with status 0 and says nothing;
# and one row for each family of the keyboard's controls (each control's
# effect is measured in tests/unit/test_model_controls.cpp), the car on its
# ground:
#   light_keys    holding Z raises the light: the shadow beside the car
#                 shrinks;
#   light_back    K gives the first picture back, pixel for pixel;
#   light_view    L shows the light's view, L again the first picture;
#   orbit_keys    holding Left turns the view: the car's box changes;
#   zoom_keys     holding Page Down takes the car away: its box shrinks,
#                 centred;
#   pan           a right drag moves the car with the pointer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"

# model_folder KIND: a fixture converted as a user would, into $work/KIND.
model_folder() {
  "$VANTREL_MODEL_TEST" model "$1" "$work/$1.obj"
  mkdir "$work/$1"
  "$VANTREL_CONVERT_BIN" --flat "$work/$1/tex2.bmp" "$work/$1.obj" "$work/$1/World.obj" >/dev/null ||
    fail "$1 did not convert"
}

# model_start KIND RUN [ground]: the viewer on $work/KIND with $work/RUN as
# its working folder, without the ground unless asked, once its window is
# up; the window's id in $window.
model_start() {
  local options=(--no-ground)
  [[ "${3:-}" != ground ]] || options=()
  mkdir "$work/$2"
  VIEWER_LOG=$work/$2.out
  VIEWER_ERRLOG=$work/$2.err
  (cd "$work/$2" && exec "$VANTREL_BIN" --model "$work/$1" --size 640x480 ${options[@]+"${options[@]}"}) >"$VIEWER_LOG" \
    2>"$VIEWER_ERRLOG" &
  VIEWER_PID=$!
  RUN=$work/$2
  window=""
  for _ in $(seq 1 200); do
    window=$(xdotool search --all --pid "$VIEWER_PID" --name '^Vantrel - ' 2>/dev/null | head -n1) || true
    [[ -n "$window" ]] && break
    kill -0 "$VIEWER_PID" 2>/dev/null || fail "$1: the viewer ended before its window opened"
    sleep 0.05
  done
  [[ -n "$window" ]] || fail "$1: no window within 10 s"
}

# press KEY: a key tapped in the window. Without a window manager the keys
# go to the window under the pointer, so the pointer goes there first.
press() {
  xdotool mousemove --window "$window" 5 5 key "$1"
}

# hold KEY: a key held down in the window for half a second.
hold() {
  xdotool mousemove --window "$window" 5 5 keydown "$1"
  sleep 0.5
  xdotool keyup "$1"
}

# save [KEY]: presses the screenshot key (P unless given) and waits for its
# "saved vantrel-N.png" line; the file's path in $saved. Every event sent
# before the key has been handled by the time the picture is drawn.
save() {
  local before after line
  before=$(grep -c '^saved ' "$VIEWER_LOG" || true)
  press "${1:-p}"
  for _ in $(seq 1 200); do
    after=$(grep -c '^saved ' "$VIEWER_LOG" || true)
    ((after > before)) && break
    sleep 0.05
  done
  ((after == before + 1)) || fail "no 'saved' line within 10 s of ${1:-p}"
  line=$(grep '^saved ' "$VIEWER_LOG" | tail -n1)
  [[ "$line" == "saved vantrel-$after.png" ]] || fail "the screenshot line is '$line'"
  saved=$RUN/vantrel-$after.png
  [[ -f "$saved" ]] || fail "$saved is not there"
}

# measure FILE: the picture's size and the model's box in $w $h $left $top
# $right $bottom.
measure() {
  read -r w h left top right bottom <<<"$("$VANTREL_MODEL_TEST" box "$1")" || fail "$1 shows no model"
}

# centred WHAT [PERCENT]: the last measured box's middle within PERCENT
# (default 3) of the picture's size from the picture's middle.
centred() {
  local dx=$((left + right + 1 - w)) dy=$((top + bottom + 1 - h)) p=$((2 * ${2:-3}))
  ((dx * dx * 10000 <= p * p * w * w && dy * dy * 10000 <= p * p * h * h)) ||
    fail "$1: the model's box ($left,$top)-($right,$bottom) is not within ${2:-3} % of the middle of ${w}x$h"
}

# round WHAT: the last measured box's width and height within 3 % of each other.
round() {
  local bw=$((right - left + 1)) bh=$((bottom - top + 1))
  ((100 * bw <= 103 * bh && 100 * bh <= 103 * bw)) || fail "$1: the sphere's box is ${bw}x$bh"
}

model_folder car
model_folder sphere

# ---- the car: pointer, screenshot, orbit, zoom, home, escape ----
model_start car car-run

read -r wx wy < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^X=/ {x = $2} /^Y=/ {y = $2} END {print x, y}')
for spot in "$((wx / 2)) $((wy / 2))" "$((wx + 600)) $((wy + 470))" "$((wx + 700)) $((wy + 500))"; do
  read -r px py <<<"$spot"
  xdotool mousemove "$px" "$py"
  sleep 0.1
  at=$(xdotool getmouselocation --shell | awk -F= '/^X=/ {x = $2} /^Y=/ {y = $2} END {print x, y}')
  [[ "$at" == "$px $py" ]] || fail "pointer_free: moved to $px $py, the pointer is at $at"
done
echo "ok (pointer_free): the pointer goes where it is moved, in and out of the window"

save
first=$saved
measure "$first"
[[ "$w $h" == "640 480" ]] || fail "screenshot: $first is ${w}x$h, not the window's 640x480"
centred screenshot
first_width=$((right - left + 1)) first_height=$((bottom - top + 1))
echo "ok (screenshot): P saved $(basename "$first"), 640x480, the car centred (${first_width}x$first_height)"

xdotool mousemove --window "$window" 320 240 mousedown 1
for _ in 1 2 3 4; do xdotool mousemove_relative -- 20 0; done
xdotool mouseup 1
save
measure "$saved"
! "$VANTREL_MODEL_TEST" same "$first" "$saved" 2>/dev/null || fail "orbit: the picture did not change"
# The view turns round the point the first picture centred, so a long
# model swings a little off the middle as it turns.
centred orbit 6
[[ "$((right - left + 1))x$((bottom - top + 1))" != "${first_width}x$first_height" ]] ||
  fail "orbit: the car's box kept its shape"
orbit_width=$((right - left + 1)) orbit_height=$((bottom - top + 1))
echo "ok (orbit): a drag turned the view, the car still centred (${orbit_width}x$orbit_height)"

xdotool mousemove --window "$window" 320 240 click 4
save
measure "$saved"
((right - left + 1 > orbit_width && bottom - top + 1 > orbit_height)) ||
  fail "zoom: the car's box went from ${orbit_width}x$orbit_height to $((right - left + 1))x$((bottom - top + 1))"
centred zoom 6
echo "ok (zoom): a notch of the wheel grew the car to $((right - left + 1))x$((bottom - top + 1))"

press Home
save F12
"$VANTREL_MODEL_TEST" same "$first" "$saved" || fail "home: Home did not give the first picture back"
echo "ok (home): Home gave the first picture back pixel for pixel, saved with F12"

hold Left
save
measure "$saved"
! "$VANTREL_MODEL_TEST" same "$first" "$saved" 2>/dev/null || fail "orbit_keys: holding Left did not change the picture"
[[ "$((right - left + 1))x$((bottom - top + 1))" != "${first_width}x$first_height" ]] ||
  fail "orbit_keys: the car's box kept its shape"
echo "ok (orbit_keys): holding Left turned the view, the car's box now ($((right - left + 1))x$((bottom - top + 1)))"

press Home
hold Page_Down
save
measure "$saved"
((right - left + 1 < first_width && bottom - top + 1 < first_height)) ||
  fail "zoom_keys: the car's box went from ${first_width}x$first_height to $((right - left + 1))x$((bottom - top + 1))"
centred zoom_keys
echo "ok (zoom_keys): holding Page Down took the car away, to $((right - left + 1))x$((bottom - top + 1))"

press Home
measure "$first"
first_left=$left first_top=$top
xdotool mousemove --window "$window" 320 240 mousedown 3
for _ in 1 2 3 4; do xdotool mousemove_relative -- 10 5; done
xdotool mouseup 3
save
measure "$saved"
# The target moves with the pointer; the car's nearer and farther parts, a
# little more and less.
dx=$((left - first_left)) dy=$((top - first_top))
((dx >= 30 && dx <= 50 && dy >= 15 && dy <= 25)) ||
  fail "pan: a right drag of 40,20 pixels moved the car's box by $dx,$dy"
echo "ok (pan): a right drag of 40,20 pixels moved the car by $dx,$dy"

press Escape
status=0
viewer_wait_exit 5 || status=$?
[[ $status -eq 0 ]] || fail "escape: a tap of Escape ended the viewer with status $status (124: not within 5 s)"
left_behind=$(cd "$RUN" && ls -A | tr '\n' ' ')
[[ "$left_behind" == "$(printf 'vantrel-%d.png ' 1 2 3 4 5 6 7)" ]] ||
  fail "escape: the working folder holds $left_behind"
[[ ! -s "$VIEWER_ERRLOG" ]] || fail "escape: standard error: $(cat "$VIEWER_ERRLOG")"
echo "ok (escape): a tap of Escape quit with status 0, the seven pictures the only files left"

# ---- the car on its ground: the keyboard's controls ----
model_start car car-keys ground
save
lit=$saved
read -r _ _ _ _ shadow_first < <("$VANTREL_MODEL_TEST" shadow "$lit" "$first") || fail "light_keys: no shadow measure"
hold z
save
read -r _ _ _ _ shadow_high < <("$VANTREL_MODEL_TEST" shadow "$saved" "$first") || fail "light_keys: no shadow measure"
((shadow_high < shadow_first * 3 / 4)) ||
  fail "light_keys: holding Z left the shadow beside the car at $shadow_high pixels (first $shadow_first)"
echo "ok (light_keys): holding Z raised the light, the shadow beside the car went from $shadow_first to $shadow_high pixels"

press k
save
"$VANTREL_MODEL_TEST" same "$lit" "$saved" || fail "light_back: K did not give the first picture back"
echo "ok (light_back): K gave the first picture back pixel for pixel"

press l
save
! "$VANTREL_MODEL_TEST" same "$lit" "$saved" 2>/dev/null || fail "light_view: L did not change the picture"
press l
save
"$VANTREL_MODEL_TEST" same "$lit" "$saved" || fail "light_view: L twice did not give the first picture back"
echo "ok (light_view): L showed the light's view, L again the first picture"

press Escape
status=0
viewer_wait_exit 5 || status=$?
[[ $status -eq 0 ]] || fail "car-keys: Escape ended the viewer with status $status"

# Resized the moment its window appears, as a tiling window manager does,
# before the viewer may have drawn anything.
model_start sphere sphere-run

xdotool windowsize "$window" 800 360
save
measure "$saved"
[[ "$w $h" == "800 360" ]] || fail "resize: the picture after the resize is ${w}x$h"
round "resize to 800x360"
centred "resize to 800x360"
xdotool windowsize "$window" 300 560
press Home
save
measure "$saved"
[[ "$w $h" == "300 560" ]] || fail "resize: the picture after the resize is ${w}x$h"
round "resize to 300x560 and Home"
centred "resize to 300x560 and Home"
echo "ok (resize): the sphere stays round in a window made 800x360, and 300x560 framed again"

"$VANTREL_CLOSE_WINDOW" "$window" || fail "close: the close request was not sent"
status=0
viewer_wait_exit 5 || status=$?
[[ $status -eq 0 ]] || fail "close: closing the window ended the viewer with status $status (124: not within 5 s)"
echo "ok (close): closing the window quit with status 0"

# Destroyed by another client, with no window manager to ask it to close;
# once the viewer draws (a window destroyed before its GL context exists is
# a failed start, rightly status 1).
model_start sphere destroyed-run
save
"$VANTREL_CLOSE_WINDOW" --destroy "$window" || fail "destroyed: the window was not destroyed"
status=0
viewer_wait_exit 5 || status=$?
[[ $status -eq 0 ]] || fail "destroyed: the viewer ended with status $status (124: not within 5 s): $(cat "$VIEWER_ERRLOG")"
[[ ! -s "$VIEWER_ERRLOG" ]] || fail "destroyed: the viewer said: $(cat "$VIEWER_ERRLOG")"
echo "ok (destroyed): the window destroyed by another client ended the viewer with status 0, silently"
