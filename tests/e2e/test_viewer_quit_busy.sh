#!/usr/bin/env bash
# Escape on a busy machine: with a scene of a million triangles each frame's
# work takes longer than a quick key press, and the viewer looks at the held
# keys once a frame. The scripts' viewer_quit must still end it with status 0
# (a fixed short press reached it as a press and a release in the same look,
# and it ran on).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
gen=$VANTREL_BINARY_DIR/tools/gen-scene/vantrel-gen-scene

fail() { viewer_fail "$@"; }

[[ -x "$gen" ]] || fail "no vantrel-gen-scene at $gen"
mkdir "$work/run"
cp "$VANTREL_SOURCE_DIR"/data/vshader.sh "$VANTREL_SOURCE_DIR"/data/emptyshader.sh \
  "$VANTREL_SOURCE_DIR"/data/shader.sh "$work/run/"
(cd "$work/run" && "$gen" --triangles 1000000 >/dev/null) || fail "vantrel-gen-scene failed"

viewer_start "$work/run" "$work/out.log" "$work/err.log"
viewer_wait_frames 3 180 || fail "the viewer did not draw 3 frames"
# The slowest frame's work in milliseconds (each line is 1000 / that time),
# leaving out the first, whose figure includes the whole start-up.
slowest_ms=$(awk 'seen && /^[0-9.e+-]+$/ && $1 > 0 && ++n > 1 {ms = 1000 / $1; if (ms > max) max = ms}
  /^evo / {seen = 1} END {printf "%d", max}' "$work/out.log")
if (( slowest_ms < 250 )); then
  viewer_quit || true
  echo "skipped: frames took at most ${slowest_ms} ms here, too fast to show a press shorter than a frame"
  exit 77
fi

status=0
viewer_quit || status=$?
[[ $status -eq 0 ]] || fail "viewer_quit ended the viewer with status $status (frames of up to ${slowest_ms} ms)"
echo "ok: Escape ended the viewer with status 0 while frames took up to ${slowest_ms} ms"
