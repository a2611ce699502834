# What a test script needs, with the defaults that let it run by hand as
# CTest runs it: `bash tests/e2e/test_bad_inputs.sh` from the source folder
# or the build folder. Source it first; it may run the script again under
# scripts/with-display when there is no display. It then gives the script
# the viewer helpers (viewer.sh) and a scratch folder, $work, removed at exit
# with any viewer left running.
#   VANTREL_SOURCE_DIR  the source tree (default: found from this file)
#   VANTREL_BINARY_DIR  the build tree (default: the working directory when it
#                       is a build folder, else build/ in the source tree)
#   VANTREL_BIN, VANTREL_CLOSE_WINDOW, VANTREL_CONVERT_BIN, VANTREL_MODEL_TEST
#                       the programs in it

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
: "${VANTREL_MODEL_TEST:=$VANTREL_BINARY_DIR/tests/vantrel-model-test}"
export VANTREL_SOURCE_DIR VANTREL_BINARY_DIR VANTREL_BIN VANTREL_CLOSE_WINDOW VANTREL_CONVERT_BIN VANTREL_MODEL_TEST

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

source "$VANTREL_SOURCE_DIR/scripts/lib/viewer.sh"
work=$(mktemp -d)
trap 'viewer_cleanup; rm -rf "$work"' EXIT
