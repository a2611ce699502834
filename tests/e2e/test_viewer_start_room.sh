#!/usr/bin/env bash
# Under an address-space limit (ulimit -v) the viewer reads its scene beside
# the window's start-up only when the limit leaves room for both. A large
# scene under a limit with room is read on the file thread and loads; under
# a limit without it, it is read on the window's thread once the window is
# open, and refused for lack of memory. Either way the window opens, frames
# go on and Escape ends the viewer with status 0. strace shows which thread
# opened World.obj.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
data="$VANTREL_SOURCE_DIR/data"
gen_scene="$VANTREL_BINARY_DIR/tools/gen-scene/vantrel-gen-scene"

if grep -q __asan_init "$VANTREL_BIN"; then
  # Its runtime reserves terabytes of shadow memory: no limit fits it.
  echo "skipped: an address-space limit is no test of a sanitizer build"
  exit 0
fi
command -v strace >/dev/null || { echo "FAIL: strace is missing (scripts/install-deps installs it)" >&2; exit 1; }

scene() {  # scene DIR: the sample scene's files in DIR
  mkdir "$1"
  cp "$data/World.obj" "$data/tex2.bmp" "$data/vshader.sh" "$data/emptyshader.sh" "$data/shader.sh" "$1"
}

# The sample scene's peak address space, the base of both limits.
scene "$work/sample"
viewer_start "$work/sample" "$work/sample.out" "$work/sample.err"
viewer_wait_frames 5 60 || fail "the sample scene drew no frames"
sample_peak_kb=$(awk '/^VmPeak:/ {print $2}' "/proc/$VIEWER_PID/status")
viewer_quit >/dev/null || fail "the sample scene did not end with status 0"

# A scene whose file fits in the room below, but not its expansion: an index
# and 32 bytes of per-corner arrays for each of its three corners a triangle.
scene "$work/big"
triangles=$("$gen_scene" --triangles 2000000 --world "$work/big/World.obj" --texture /dev/null |
  sed -n 's/^.*World.obj: [0-9]* vertices, \([0-9]*\) triangles$/\1/p')
[[ -n "$triangles" ]] || { echo "FAIL: vantrel-gen-scene named no triangle count" >&2; exit 1; }
file_kb=$(( $(stat -c %s "$work/big/World.obj") / 1024 ))
expanded_kb=$(( 3 * triangles * (4 + 32) / 1024 ))

# The viewer under strace, which follows its threads and keeps their opens.
wrapper="$work/traced-viewer"
printf '#!/bin/sh\nexec strace -f -qq -e trace=openat -o "$TRACE" "%s"\n' "$VANTREL_BIN" >"$wrapper"
chmod +x "$wrapper"

# name | limit above the sample peak and the file, kB | the thread that opens World.obj | a line of the output
cases=(
  "no_room|$(( 100 * 1024 ))|window|Error: World.obj: not enough memory for "
  "room|$(( expanded_kb + 200 * 1024 ))|file|Vertex Count: "
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r name room thread line <<<"$row"
  out="$work/$name.out" why="" status=0
  export TRACE="$work/$name.trace"
  ulimit -Sv $(( sample_peak_kb + file_kb + room ))
  VANTREL_BIN="$wrapper" viewer_start "$work/big" "$out" "$work/$name.err"
  ulimit -Sv unlimited
  if viewer_wait_frames 5 30; then
    viewer_quit || status=$?
  else
    viewer_cleanup
    why="drew no frames"
  fi
  [[ -z "$why" && $status -ne 0 ]] && why="ended with status $status"
  [[ -z "$why" ]] && ! grep -qF -- "$line" "$out" && why="no line '$line'"
  # The last open of World.obj is the reading; the window's thread is the
  # process's first, whose id is the process's.
  viewer_pid=$(awk '{print $1; exit}' "$TRACE")
  reader=$(grep -F '"World.obj"' "$TRACE" | tail -n 1 | awk '{print $1}')
  opened_by=file
  [[ "$reader" == "$viewer_pid" ]] && opened_by=window
  [[ -z "$why" && -z "$reader" ]] && why="World.obj was never opened"
  [[ -z "$why" && "$opened_by" != "$thread" ]] && why="World.obj read on the $opened_by thread"
  if [[ -n "$why" ]]; then
    echo "$name: FAIL ($why)"
    { grep -v '^[0-9.]*$' "$out" | tail -n 10; tail -n 5 "$work/$name.err"; } >&2
    failures=$((failures + 1))
  else
    echo "$name: ok (World.obj read on the $thread thread)"
  fi
done
(( failures == 0 )) || { echo "FAIL: $failures of ${#cases[@]} start-up room cases" >&2; exit 1; }
echo "ok: ${#cases[@]} start-up room cases"
