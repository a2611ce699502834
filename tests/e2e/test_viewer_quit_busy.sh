#!/usr/bin/env bash
# Escape on a busy machine: the viewer looks at the held keys once a frame,
# and a machine short of CPU can hold it up far longer than a quick key press.
# The viewer is stopped for a second (as a starved process is) while the
# scripts' viewer_quit presses Escape; it must still end with status 0. (A
# fixed short press reached it as a press and a release in the same look at
# the keys, and it ran on.)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"

fail() { viewer_fail "$@"; }

mkdir "$work/run"
cp "$VANTREL_SOURCE_DIR"/data/* "$work/run/"
viewer_start "$work/run" "$work/out.log" "$work/err.log"
viewer_wait_frames 5 || fail "the viewer did not draw 5 frames"

kill -STOP "$VIEWER_PID"
(sleep 1 && kill -CONT "$VIEWER_PID") &
resume=$!
status=0
viewer_quit || status=$?
wait "$resume" || true
[[ $status -eq 0 ]] || fail "Escape pressed while the viewer was held up for a second ended it with status $status"
echo "ok: Escape pressed while the viewer was held up for a second ended it with status 0"
