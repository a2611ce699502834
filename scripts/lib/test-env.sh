# What a test script needs, with the defaults that let it run by hand as
# CTest runs it: `bash tests/e2e/test_bad_inputs.sh` from the source folder
# or the build folder. Source it first; it may run the script again under
# scripts/with-display when there is no display. It then gives the script
# the viewer helpers (viewer.sh), fail and the case filter (checks.sh),
# small models (small-models.sh), a scratch folder, $work, removed at exit
# with any viewer left running, and copies of the programs (copy_programs,
# programs_for_another_user).
#   VANTREL_SOURCE_DIR  the source tree (default: found from this file)
#   VANTREL_BINARY_DIR  the build tree (default: the working directory when it
#                       is a build folder, else build/ in the source tree)
#   VANTREL_BIN, VANTREL_CLOSE_WINDOW, VANTREL_CONVERT_BIN, VANTREL_VIEW_BIN,
#   VANTREL_MODEL_TEST, VANTREL_XDND_DROP
#                       the programs in it ($view and $convert name two of them)
#   VANTREL_MODEL_BIN   model mode's program, which vantrel hands over to
#                       (default: beside VANTREL_BIN, where vantrel finds it)

: "${VANTREL_SOURCE_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
if [[ -z "${VANTREL_BINARY_DIR:-}" ]]; then
  if [[ -f CMakeCache.txt ]]; then
    VANTREL_BINARY_DIR=$PWD
  else
    VANTREL_BINARY_DIR=$VANTREL_SOURCE_DIR/build
  fi
fi
: "${VANTREL_BIN:=$VANTREL_BINARY_DIR/vantrel}"
: "${VANTREL_CLOSE_WINDOW:=$VANTREL_BINARY_DIR/tests/vantrel-close-window}"
: "${VANTREL_CONVERT_BIN:=$VANTREL_BINARY_DIR/tools/convert/vantrel-convert}"
: "${VANTREL_VIEW_BIN:=$VANTREL_BINARY_DIR/tools/view/vantrel-view}"
: "${VANTREL_MODEL_TEST:=$VANTREL_BINARY_DIR/tests/vantrel-model-test}"
: "${VANTREL_XDND_DROP:=$VANTREL_BINARY_DIR/tests/vantrel-xdnd-drop}"
: "${VANTREL_MODEL_BIN:=$(dirname "$VANTREL_BIN")/vantrel-model}"
export VANTREL_SOURCE_DIR VANTREL_BINARY_DIR VANTREL_BIN VANTREL_CLOSE_WINDOW VANTREL_CONVERT_BIN VANTREL_VIEW_BIN \
  VANTREL_MODEL_TEST VANTREL_MODEL_BIN VANTREL_XDND_DROP

# The programs by the short names the scripts use.
view=$VANTREL_VIEW_BIN
convert=$VANTREL_CONVERT_BIN

if [[ ! -x "$VANTREL_BIN" ]]; then
  echo "no viewer at $VANTREL_BIN: build first (make build), or set VANTREL_BINARY_DIR" >&2
  exit 1
fi

# Without a usable display, the whole script once more under one Xvfb of its
# own; the mark keeps a display that does not answer from looping.
if [[ -z "${VANTREL_TEST_UNDER_XVFB:-}" ]] && ! { [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; }; then
  export VANTREL_TEST_UNDER_XVFB=1
  exec bash "$VANTREL_SOURCE_DIR/scripts/with-display" bash "$0" "$@"
fi

source "$VANTREL_SOURCE_DIR/scripts/lib/checks.sh"
source "$VANTREL_SOURCE_DIR/scripts/lib/viewer.sh"
source "$VANTREL_SOURCE_DIR/scripts/lib/small-models.sh"
work=$(mktemp -d)
other_user_bin=""
# What the scripts leave: a viewer still running, the scratch folder, the
# other user's programs. A script with a trap of its own calls it there.
test_env_cleanup() {
  viewer_cleanup
  rm -rf "$work" ${other_user_bin:+"$other_user_bin"}
}
trap test_env_cleanup EXIT

# copy_programs DIR: the build's vantrel, vantrel-convert and vantrel-view
# copied into DIR, where vantrel-view runs the viewer and the converter
# beside it. The converter there is a stand-in for the real one
# (vantrel-convert.real beside it), which with CONVERT_SLOW=SECONDS makes a
# conversion as slow as a large model's, without a large model to make:
# given a progress pipe (--progress-fd, vantrel-view on a terminal), it
# passes each progress line on SECONDS after the one before, and the
# conversion ends for vantrel-view when the last one is through; otherwise
# it waits SECONDS before the real converter starts. Either way the
# converter's pid stays the one vantrel-view started (exec), and the waits
# are the shell's own (read on a pipe that never ends), so that no child of
# it holds vantrel-view's pipes for long once it is signalled.
copy_programs() {
  local dir=$1
  cp "$VANTREL_BIN" "$dir/vantrel"
  cp "$VANTREL_MODEL_BIN" "$dir/vantrel-model"
  cp "$VANTREL_CONVERT_BIN" "$dir/vantrel-convert.real"
  cp "$VANTREL_VIEW_BIN" "$dir/vantrel-view"
  cat >"$dir/vantrel-convert" <<'STAND_IN'
#!/bin/bash
real=$0.real
pause() { read -rt "$CONVERT_SLOW" <> <(:) || true; }
if [[ -n "${CONVERT_SLOW:-}" && "${1:-}" == --progress-fd ]]; then
  to=$2
  shift 2
  exec "$real" --progress-fd 3 "$@" 3> >(while IFS= read -r line; do
    pause
    printf '%s\n' "$line" >&"$to"
  done >/dev/null 2>&1)
fi
[[ -z "${CONVERT_SLOW:-}" ]] || pause
exec "$real" "$@"
STAND_IN
  chmod 755 "$dir"/vantrel*
}

# programs_for_another_user: copy_programs into $other_user_bin, a folder
# (mode 755 under /tmp) that a case running them as another user (nobody)
# can reach: the build may be where only its owner goes, as in a clone in
# /root (mode 700).
programs_for_another_user() {
  [[ -z "$other_user_bin" ]] || return 0
  other_user_bin=$(mktemp -d /tmp/vantrel-programs.XXXXXX)
  chmod 755 "$other_user_bin"
  copy_programs "$other_user_bin"
}
