#!/usr/bin/env bash
# The viewer under address-space limits (ulimit -v) from far too small to
# enough, on the sample scene: model mode as a screenshot and in a window,
# scene mode in its window. The driver dies of SIGSEGV when it runs out of
# memory making its context or compiling shaders, and did so in bands
# between 240 and 600 MB; now every run either draws (a screenshot written,
# or a window still open when the time is up) or ends with status 1 and a
# "not enough memory" line (model mode: on stderr, after a line for a
# texture that did not fit, if any; scene mode: its one error line on
# standard output). Never a signal.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"

if grep -q __asan_init "$VANTREL_BIN"; then
  echo "skipped: an address-space limit is no test of a sanitizer build"
  exit 0
fi

# mode | limit in MB
cases=(
  "screenshot|150" "screenshot|250" "screenshot|300" "screenshot|350" "screenshot|400" "screenshot|450"
  "screenshot|500" "screenshot|600" "screenshot|1000"
  "window|250" "window|310" "window|400" "window|600"
  "scene|200" "scene|250" "scene|300" "scene|350" "scene|450"
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r mode mb <<<"$row"
  dir="$work/$mode-$mb"
  mkdir "$dir"
  args=(--model "$VANTREL_SOURCE_DIR/data" --size 640x480)
  seconds=60
  [[ $mode == screenshot ]] && args+=(--screenshot "$dir/shot.png") || seconds=8
  if [[ $mode == scene ]]; then
    args=()
    cp "$VANTREL_SOURCE_DIR"/data/{World.obj,tex2.bmp,vshader.sh,emptyshader.sh,shader.sh} "$dir"
  fi
  status=0
  (ulimit -v $((mb * 1024)) && cd "$dir" && exec timeout "$seconds" "$VANTREL_BIN" "${args[@]}") \
    >"$dir/out" 2>"$dir/err" || status=$?
  # Scene mode's one error line is on standard output, among its other lines.
  [[ $mode != scene ]] || grep '^Error: not enough memory' "$dir/out" >"$dir/err" || true
  lines=$(grep -c '' "$dir/err" || true)
  drew=0
  [[ $mode == screenshot && $status == 0 && -s $dir/shot.png ]] && drew=1
  [[ $mode != screenshot && $status == 124 ]] && drew=1
  if ((drew)); then
    echo "ok $mode under ${mb} MB: drew"
  elif [[ $status == 1 ]] && ((lines >= 1)) && grep -qE '^(vantrel: |Error: )not enough memory' "$dir/err" &&
    ! grep -qvE 'not enough memory|do not fit in memory' "$dir/err"; then
    echo "ok $mode under ${mb} MB: $(cat "$dir/err")"
  else
    echo "FAIL $mode under ${mb} MB: status $status, stderr: $(head -c 400 "$dir/err")" >&2
    failures=$((failures + 1))
  fi
done
((failures == 0)) || { echo "$failures case(s) failed" >&2; exit 1; }
echo "all cases passed"
