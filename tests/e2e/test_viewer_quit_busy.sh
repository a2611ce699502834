#!/usr/bin/env bash
# Escape quits however briefly it is pressed and however busy the machine is.
# The viewer reads its queued events once a frame, and a key pressed and
# released between two frames comes as a press and a release in the same
# reading; it must still act once. Each case runs the viewer on the sample
# scene and expects status 0:
#   tap          Escape tapped as a user does (xdotool key), within 5 s;
#   tap_stopped  Escape tapped while the viewer is stopped (as a starved
#                process is), so the press and the release surely come
#                between two frames, within 5 s of it going on;
#   held_busy    the scripts' viewer_quit (Escape held) while the viewer is
#                stopped for a second.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"

mkdir "$work/run"
# The sample scene: its five files (data/ also holds the sample model and the desktop files).
cp "$VANTREL_SOURCE_DIR"/data/{World.obj,tex2.bmp,vshader.sh,emptyshader.sh,shader.sh} "$work/run/"

# start NAME: a viewer of its own on the sample scene, 5 frames drawn.
start() {
  viewer_start "$work/run" "$work/$1.out.log" "$work/$1.err.log"
  viewer_wait_frames 5 || fail "$1: the viewer did not draw 5 frames"
}

start tap
status=0
xdotool key Escape
viewer_wait_exit 5 || status=$?
[[ $status -eq 0 ]] || fail "tap: Escape tapped once ended the viewer with status $status (124: not within 5 s)"
echo "ok (tap): Escape tapped once ended the viewer with status 0"

start tap_stopped
kill -STOP "$VIEWER_PID"
xdotool key Escape
sleep 0.2
kill -CONT "$VIEWER_PID"
status=0
viewer_wait_exit 5 || status=$?
[[ $status -eq 0 ]] ||
  fail "tap_stopped: Escape tapped while the viewer was stopped ended it with status $status (124: not within 5 s)"
echo "ok (tap_stopped): Escape tapped while the viewer was stopped ended it with status 0"

start held_busy
kill -STOP "$VIEWER_PID"
(sleep 1 && kill -CONT "$VIEWER_PID") &
resume=$!
status=0
viewer_quit || status=$?
wait "$resume" || true
[[ $status -eq 0 ]] || fail "held_busy: Escape pressed while the viewer was held up for a second ended it with status $status"
echo "ok (held_busy): Escape pressed while the viewer was held up for a second ended it with status 0"
