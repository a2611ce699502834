#!/usr/bin/env bash
# Model mode's command line as a user types it, with no display at all
# (DISPLAY unset for every run: nothing here may open a window):
#   help_version    --help and --version print, exit 0 and leave the working
#                   folder as it was (no debug.txt);
#   usage           a wrong command line exits 2 with its line on standard
#                   error (and the pointer to --help), nothing else;
#   screenshot      --screenshot draws without a display: a PNG of the size
#                   asked for, the only file it leaves;
#   timings         --timings adds one line per stage of the start on
#                   standard error, and nothing else;
#   bad_output      --screenshot into a missing folder, a folder it may not
#                   write (as a user without rights), onto a FIFO, a device,
#                   or a file system that takes no more bytes: status 1 and
#                   one line naming the file, no picture and no temporary
#                   file left behind;
#   bad_model       a folder without World.obj, a missing folder, a World.obj
#                   that is not one, or cut short: status 1 and one line
#                   naming the file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"

# run DIR ARGS...: the viewer in DIR with no display, its status in $status
# and its output in $work/out and $work/err; a time limit against hangs.
run() {
  local dir=$1
  shift
  status=0
  (cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 30 "$VANTREL_BIN" "$@") \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
}

# What a folder holds, names only, hidden ones too.
listing() { (cd "$1" && ls -A); }

# A model to show: the sphere, converted as a user would.
"$VANTREL_MODEL_TEST" model sphere "$work/sphere.obj"
mkdir "$work/sphere"
"$VANTREL_CONVERT_BIN" --flat "$work/sphere/tex2.bmp" "$work/sphere.obj" "$work/sphere/World.obj" >/dev/null ||
  fail "the sphere did not convert"

# ---- help_version ----
mkdir "$work/empty"
run "$work/empty" --help
[[ $status -eq 0 ]] || fail "help_version: --help exited $status: $(cat "$work/err")"
head -n1 "$work/out" | grep -q '^Usage: vantrel$' || fail "help_version: --help printed: $(head -n3 "$work/out")"
grep -q -- '--model FOLDER' "$work/out" || fail "help_version: --help does not tell of --model"
[[ ! -s "$work/err" ]] || fail "help_version: --help wrote to standard error: $(cat "$work/err")"
[[ -z "$(listing "$work/empty")" ]] || fail "help_version: --help left $(listing "$work/empty")"
run "$work/empty" --version
[[ $status -eq 0 ]] || fail "help_version: --version exited $status: $(cat "$work/err")"
[[ "$(cat "$work/out")" =~ ^vantrel\ [0-9]+\.[0-9]+$ ]] || fail "help_version: --version printed '$(cat "$work/out")'"
[[ ! -s "$work/err" ]] || fail "help_version: --version wrote to standard error: $(cat "$work/err")"
[[ -z "$(listing "$work/empty")" ]] || fail "help_version: --version left $(listing "$work/empty")"
echo "ok (help_version): --help and --version print, exit 0 and write no file, with no display"

# ---- usage ----
largest=$(sed -n 's/^const int kModelMaxSize = \([0-9]*\);.*/\1/p' "$VANTREL_SOURCE_DIR/include/Config.h")
[[ -n "$largest" ]] || fail "no kModelMaxSize in include/Config.h"
too_wide="$((largest + 1))x10"
# Each case: the arguments, then what the error line must say.
usage_cases=(
  "--bogus|unknown option --bogus"
  "--model $work/sphere --bogus|unknown option --bogus"
  "--model|--model needs a value"
  "--model $work/sphere --size 0x480|--size: '0x480' is not WIDTHxHEIGHT"
  "--model $work/sphere --size 640|--size: '640' is not WIDTHxHEIGHT"
  "--model $work/sphere --size 640x-1|--size: '640x-1' is not WIDTHxHEIGHT"
  "--model $work/sphere --size $too_wide|--size: '$too_wide' is not WIDTHxHEIGHT"
  "--size 640x480|need --model FOLDER"
  "$work/sphere|unexpected argument"
)
for case in "${usage_cases[@]}"; do
  IFS='|' read -r args says <<<"$case"
  # shellcheck disable=SC2086
  run "$work/empty" $args
  [[ $status -eq 2 ]] || fail "usage: 'vantrel $args' exited $status, not 2"
  first=$(head -n1 "$work/err")
  [[ "$first" == "vantrel: "*"$says"* ]] || fail "usage: 'vantrel $args' said '$first', not '$says'"
  [[ "$(sed -n 2p "$work/err")" == "Try 'vantrel --help'." && $(wc -l <"$work/err") -eq 2 ]] ||
    fail "usage: 'vantrel $args' wrote more than its line: $(cat "$work/err")"
  [[ ! -s "$work/out" ]] || fail "usage: 'vantrel $args' wrote to standard output: $(cat "$work/out")"
  [[ -z "$(listing "$work/empty")" ]] || fail "usage: 'vantrel $args' left $(listing "$work/empty")"
done
echo "ok (usage): ${#usage_cases[@]} wrong command lines exit 2 with their line on standard error"

# ---- screenshot ----
mkdir "$work/shot"
run "$work/shot" --model "$work/sphere" --size 320x200 --screenshot first.png
[[ $status -eq 0 ]] || fail "screenshot: exited $status: $(cat "$work/err")"
[[ "$(listing "$work/shot")" == "first.png" ]] || fail "screenshot: the working folder holds: $(listing "$work/shot")"
read -r width height _ <<<"$("$VANTREL_MODEL_TEST" box "$work/shot/first.png")" ||
  fail "screenshot: the picture shows no model"
[[ "$width $height" == "320 200" ]] || fail "screenshot: the picture is ${width}x$height, not 320x200"
[[ ! -s "$work/err" && ! -s "$work/out" ]] || fail "screenshot: it printed: $(cat "$work/out" "$work/err")"
echo "ok (screenshot): --screenshot with no display wrote a 320x200 PNG and nothing else"

# ---- timings ----
# With --timings: the same picture, nothing on standard output, and on
# standard error one "timing: STAGE N ms" line for each stage of the start,
# each once, the total last; without it (above) no such line.
mkdir "$work/timed"
run "$work/timed" --model "$work/sphere" --size 320x200 --screenshot timed.png --timings
[[ $status -eq 0 ]] || fail "timings: exited $status: $(cat "$work/err")"
[[ "$(listing "$work/timed")" == "timed.png" ]] || fail "timings: the working folder holds: $(listing "$work/timed")"
[[ ! -s "$work/out" ]] || fail "timings: printed on standard output: $(cat "$work/out")"
bad=$(grep -vE '^timing: [a-z]+(-[a-z]+)* [0-9]+ ms$' "$work/err" || true)
[[ -z "$bad" ]] || fail "timings: lines not of the form 'timing: STAGE N ms': $bad"
for stage in launch window gl-setup ground-texture ground-mipmaps read check corners place normals share upload \
  programs camera-light first-frame read-back png total; do
  [[ $(grep -c "^timing: $stage " "$work/err") -eq 1 ]] || fail "timings: no one line for $stage: $(cat "$work/err")"
done
tail -n1 "$work/err" | grep -q '^timing: total ' || fail "timings: the total is not last: $(cat "$work/err")"
echo "ok (timings): --timings wrote $(wc -l <"$work/err") stage lines on standard error, the total last"

# ---- bad_output ----
# expect_refused NAME FILE [COMMAND PREFIX...]: --screenshot FILE fails with
# status 1, one line naming FILE, and neither FILE nor a temporary beside it.
expect_refused() {
  local name=$1 file=$2 folder
  shift 2
  folder=$(dirname "$file")
  local before=""
  [[ -d "$folder" ]] && before=$(listing "$folder")
  status=0
  (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY "$@" timeout -k 5 30 "$VANTREL_BIN" --model "$work/sphere" \
    --size 64x48 --screenshot "$file") >"$work/out" 2>"$work/err" </dev/null || status=$?
  [[ $status -eq 1 ]] || fail "bad_output ($name): exited $status, not 1 (124: it hung): $(cat "$work/err")"
  [[ $(wc -l <"$work/err") -eq 1 ]] || fail "bad_output ($name): not one line: $(cat "$work/err")"
  grep -qF "vantrel: $file: " "$work/err" || fail "bad_output ($name): the line does not name $file: $(cat "$work/err")"
  [[ ! -s "$work/out" ]] || fail "bad_output ($name): it printed: $(cat "$work/out")"
  if [[ -d "$folder" ]]; then
    [[ "$(listing "$folder")" == "$before" ]] ||
      fail "bad_output ($name): $folder held '$before', now '$(listing "$folder")'"
  fi
  echo "ok (bad_output $name): $(cat "$work/err")"
}

expect_refused missing_folder "$work/no-such-folder/shot.png"

mkfifo "$work/fifo.png"
expect_refused fifo "$work/fifo.png"

expect_refused device /dev/full

# A file system that takes no more bytes: a file size limit, with the
# signal it sends ignored so that the write fails as on a full disk.
mkdir "$work/small"
expect_refused full_file_system "$work/small/shot.png" bash -c 'trap "" XFSZ; ulimit -f 1; exec "$@"' limit

# A folder the user may not write: root writes anywhere, so as nobody.
mkdir "$work/read-only"
chmod 555 "$work/read-only"
chmod 755 "$work" "$work/sphere"
if [[ $(id -u) -ne 0 ]]; then
  expect_refused read_only_folder "$work/read-only/shot.png"
elif command -v setpriv >/dev/null; then
  programs_for_another_user
  VANTREL_BIN=$other_user_bin/vantrel expect_refused read_only_folder "$work/read-only/shot.png" \
    HOME="$work/empty" setpriv --reuid=nobody --regid=nogroup --clear-groups
else
  echo "skipped (bad_output read_only_folder): running as root without setpriv to become another user"
fi

# ---- bad_model ----
# expect_bad_model NAME FOLDER: status 1 and one line naming FOLDER/World.obj.
expect_bad_model() {
  local name=$1 folder=$2
  run "$work/empty" --model "$folder" --size 64x48 --screenshot "$work/bad-model.png"
  [[ $status -eq 1 ]] || fail "bad_model ($name): exited $status, not 1: $(cat "$work/err")"
  [[ $(wc -l <"$work/err") -eq 1 ]] || fail "bad_model ($name): not one line: $(cat "$work/err")"
  grep -qF "vantrel: $folder/World.obj: " "$work/err" ||
    fail "bad_model ($name): the line does not name $folder/World.obj: $(cat "$work/err")"
  [[ ! -e "$work/bad-model.png" ]] || fail "bad_model ($name): a picture was written"
  [[ -z "$(listing "$work/empty")" ]] || fail "bad_model ($name): left $(listing "$work/empty")"
  echo "ok (bad_model $name): $(cat "$work/err")"
}

mkdir "$work/no-world"
cp "$work/sphere/tex2.bmp" "$work/no-world/"
expect_bad_model no_world_obj "$work/no-world"
expect_bad_model empty_folder "$work/empty"
expect_bad_model missing_folder "$work/no-such-model"

mkdir "$work/text-world"
cp "$work/sphere/tex2.bmp" "$work/text-world/"
cp "$work/sphere.obj" "$work/text-world/World.obj"
expect_bad_model text_obj "$work/text-world"

mkdir "$work/cut-world"
cp "$work/sphere/tex2.bmp" "$work/cut-world/"
head -c 1000 "$work/sphere/World.obj" >"$work/cut-world/World.obj"
expect_bad_model cut_short "$work/cut-world"

# ---- programs ----
# Model mode is its own program on SDL 2, which vantrel hands over to: it
# links SDL 2 and never SDL 1.2 (the two export the same names), scene mode
# stays on SDL 1.2; vantrel's handover keeps the status and speaks as
# vantrel; vantrel without it beside says so.
linked() { ldd "$1" | awk '{print $1}'; }
linked "$VANTREL_MODEL_BIN" | grep -qx 'libSDL2-2.0.so.0' || fail "programs: vantrel-model does not link SDL 2: $(linked "$VANTREL_MODEL_BIN")"
! linked "$VANTREL_MODEL_BIN" | grep -q '^libSDL-1\.2' || fail "programs: vantrel-model links SDL 1.2"
linked "$VANTREL_BIN" | grep -qx 'libSDL-1.2.so.0' || fail "programs: vantrel (scene mode) does not link SDL 1.2"
! linked "$VANTREL_BIN" | grep -q '^libSDL2' || fail "programs: vantrel links SDL 2 itself"

mkdir "$work/alone"
cp "$VANTREL_BIN" "$work/alone/vantrel"
status=0
(cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 30 "$work/alone/vantrel" --model sphere \
  --screenshot alone.png) >"$work/out" 2>"$work/err" </dev/null || status=$?
[[ $status -eq 1 ]] || fail "programs: vantrel without vantrel-model beside it exited $status"
says "$work/err" "vantrel: $work/alone/vantrel-model: cannot start model mode: " ||
  fail "programs: vantrel without vantrel-model said: $(cat "$work/err")"
[[ ! -e "$work/alone.png" ]] || fail "programs: vantrel without vantrel-model left a picture"
run "$work" --model no-such-model --screenshot alone.png
direct=0
(cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 30 "$VANTREL_MODEL_BIN" --model no-such-model \
  --screenshot alone.png) >"$work/out.direct" 2>"$work/err.direct" </dev/null || direct=$?
[[ $status -eq 1 && $direct -eq 1 ]] || fail "programs: a missing model: vantrel exited $status, vantrel-model $direct"
[[ "$(sed 's/^vantrel: //' "$work/err")" == "$(sed 's/^vantrel-model: //' "$work/err.direct")" ]] ||
  fail "programs: vantrel and vantrel-model said different things: $(cat "$work/err" "$work/err.direct")"
grep -q "^vantrel: no-such-model" "$work/err" || fail "programs: the handover did not speak as vantrel: $(cat "$work/err")"
echo "ok (programs): vantrel-model links SDL 2 alone, vantrel SDL 1.2; vantrel hands over with its status and name"
