#!/usr/bin/env bash
# A screenshot of a model: vantrel-view starts the viewer before the scene is
# made (`vantrel --model-fd FD`), so that its OpenGL context opens while the
# model converts, and hands it the scene folder, one line, once the scene is
# in place.
#   model_fd     the viewer draws the folder that comes late on the
#                descriptor: the same picture as with --model FOLDER; a
#                descriptor that ends without a line: status 1, nothing
#                said, no picture; a line naming a folder with no scene:
#                status 1 and the line --model gives for it;
#   failed       a conversion that fails: the converter's lines and
#                vantrel-view's alone, status 1, no picture, no viewer left;
#   interrupted  vantrel-view ended by TERM or INT during a long conversion:
#                it ends by that signal, and no viewer is left running.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
cd "$work"

# The viewers started here with --model-fd that still run (pids, one a line):
# their screenshots are in $work.
early_viewers() { pgrep -f -- "--model-fd [0-9]+ .*--screenshot $work/" || true; }

printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 1 5 8 4\nf 2 3 7 6\n' >box.obj
XDG_CACHE_HOME=$work/cache "$view" --keep scene --size 160x120 --screenshot made.png box.obj >/dev/null 2>keep.log ||
  fail "making the scene: $(cat keep.log)"

# ---- model_fd: the folder comes on a descriptor ----
env -u DISPLAY "$VANTREL_BIN" --model scene --size 160x120 --screenshot direct.png 2>direct.log ||
  fail "--model: $(cat direct.log)"
status=0
{ sleep 1; printf '%s\0' "$work/scene"; } | env -u DISPLAY timeout 60 "$VANTREL_BIN" --model-fd 0 --size 160x120 \
  --screenshot late.png 2>late.log || status=$?
[[ $status -eq 0 ]] || fail "a folder that comes late: status $status: $(cat late.log)"
[[ ! -s late.log ]] || fail "a folder that comes late: the viewer said: $(cat late.log)"
cmp -s direct.png late.png || fail "the picture of a folder that came on a descriptor differs from --model's"

status=0
: | env -u DISPLAY timeout 60 "$VANTREL_BIN" --model-fd 0 --screenshot none.png 2>none.log || status=$?
[[ $status -eq 1 ]] || fail "a descriptor with no path: status $status (wanted 1)"
[[ ! -s none.log ]] || fail "a descriptor with no path: the viewer said: $(cat none.log)"
[[ ! -e none.png ]] || fail "a descriptor with no path: a picture was written"

mkdir empty
env -u DISPLAY "$VANTREL_BIN" --model empty --screenshot x.png 2>direct-empty.log && fail "--model on an empty folder drew"
status=0
printf 'empty\0' | env -u DISPLAY timeout 60 "$VANTREL_BIN" --model-fd 0 --screenshot x.png 2>fd-empty.log || status=$?
[[ $status -eq 1 ]] || fail "a path naming no scene: status $status (wanted 1)"
diff direct-empty.log fd-empty.log >/dev/null ||
  fail "a path naming no scene: '$(cat fd-empty.log)', not --model's '$(cat direct-empty.log)'"

# ---- failed: a conversion that fails ----
printf 'this is not a model\n' >bad.obj
status=0
XDG_CACHE_HOME=$work/cache timeout 60 "$view" --screenshot "$work/bad.png" bad.obj 2>bad.log || status=$?
[[ $status -eq 1 ]] || fail "a failed conversion: status $status: $(cat bad.log)"
[[ ! -e bad.png ]] || fail "a failed conversion: a picture was written"
if grep -v -e '^vantrel-view: ' -e '^vantrel-convert: ' bad.log; then
  fail "a failed conversion: lines from elsewhere: $(cat bad.log)"
fi
grep -q '^vantrel-view: bad.obj: the conversion failed' bad.log || fail "a failed conversion: no line says so: $(cat bad.log)"
[[ -z "$(early_viewers)" ]] || fail "a failed conversion left a viewer running"

# ---- interrupted: vantrel-view ended during a long conversion ----
# The stand-in converter (copy_programs) waits before it converts: a long
# conversion of the box.
mkdir slow
copy_programs "$work/slow"
for sig in TERM INT; do
  rm -rf "$work/cache-$sig"
  XDG_CACHE_HOME=$work/cache-$sig CONVERT_SLOW=60 "$work/slow/vantrel-view" --screenshot "$work/$sig.png" box.obj \
    2>"$sig.log" &
  pid=$!
  for _ in $(seq 1 100); do [[ -n "$(early_viewers)" ]] && break; sleep 0.1; done
  [[ -n "$(early_viewers)" ]] || fail "$sig: no viewer was started beside the conversion"
  sleep 0.5
  kill -"$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  want=$((128 + $(kill -l "$sig")))
  [[ $status -eq $want ]] || fail "$sig: vantrel-view ended with $status (wanted $want): $(cat "$sig.log")"
  for _ in $(seq 1 50); do [[ -z "$(early_viewers)" ]] && break; sleep 0.1; done
  [[ -z "$(early_viewers)" ]] || fail "$sig: a viewer is left running"
  [[ ! -e "$sig.png" ]] || fail "$sig: a picture was written"
done
echo "ok"
