#!/usr/bin/env bash
# vantrel-view's progress while it converts a model, as a user sees it: on a
# terminal (a pseudo-terminal made by script(1)) a long conversion shows one
# line, "converting MODEL: STAGE N%", redrawn in place with carriage returns
# and cleared at the end; a conversion quicker than half a second shows
# nothing; with standard error on a pipe nothing of it appears at all.
# --timings passes the conversion's stage times on, and only then.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
gen=$VANTREL_BINARY_DIR/tools/gen-scene/vantrel-gen-scene
# vantrel-view with the stand-in converter (copy_programs) that makes a long
# conversion of a model a few hundred thousand triangles.
copy_programs "$work"
view=$work/vantrel-view
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
cd "$work"

# The converter looks at the reader's count every 100 ms, so the reading
# must outlast a few of those to show a percent even on an idle machine:
# a million triangles of OBJ text take about half a second (300 thousand
# were read between two looks, and no percent came). The stand-in
# passes each progress line on a quarter of a second after the one before
# (CONVERT_SLOW), so that the reading stage outlasts the half second before
# the line shows, and each later stage is seen. A box takes a few
# milliseconds.
"$gen" --triangles 1000000 --world gen.world --texture gen.bmp --obj big.obj >/dev/null
rm -f gen.world gen.bmp
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 1 5 8 4\nf 2 3 7 6\n' >box.obj

# on_terminal NAME MODEL [RUNNER...]: vantrel-view's screenshot run (through
# RUNNER when given) with its standard output and error on a
# pseudo-terminal, all it wrote into NAME.log.
on_terminal() {
  local name=$1 model=$2
  shift 2
  XDG_CACHE_HOME=$work/cache-$name script -qec "$(printf '%q ' "$@" "$view" --screenshot "$name.png" "$model")" \
    /dev/null >"$name.log" 2>&1 || fail "$name: vantrel-view failed on a terminal: $(cat -v "$name.log")"
  [[ -s "$name.png" ]] || fail "$name: no screenshot"
}

# ---- a long conversion on a terminal: the stage and its percent, in place ----
on_terminal long big.obj env CONVERT_SLOW=0.25
grep -aEq $'\rvantrel-view: converting big.obj: reading the model [0-9]{1,2}%' long.log ||
  fail "no stage with a percent on the terminal: $(cat -v long.log)"
grep -aq $'\rvantrel-view: converting big.obj: writing' long.log ||
  fail "the later stages are not shown: $(cat -v long.log)"
# The last progress text is cleared before anything else is written.
perl -e 'open my $f, "<", $ARGV[0] or exit 2; local $/; my $log = <$f>;
  my $last = rindex($log, "converting big.obj: "); my $end = index($log, "\e[K", $last) + 3;
  exit(substr($log, $end, 4) eq "\r\e[K" ? 0 : 1)' long.log ||
  fail "the progress line is not cleared at the end: $(cat -v long.log)"
grep -aq 'vantrel-view: saved long.png' long.log || fail "the run's own lines are missing: $(cat -v long.log)"

# ---- a quick conversion on a terminal: nothing ----
on_terminal quick box.obj
if grep -aq $'\r.*converting box.obj:' quick.log; then
  fail "a quick conversion showed progress: $(cat -v quick.log)"
fi

# ---- standard error on a pipe (and on a file): nothing ----
XDG_CACHE_HOME=$work/cache-pipe "$view" --screenshot pipe.png big.obj 2>&1 | cat >pipe.log
XDG_CACHE_HOME=$work/cache-file "$view" --screenshot file.png big.obj 2>file.log >/dev/null
for log in pipe.log file.log; do
  [[ -s "${log%.log}.png" ]] || fail "$log: no screenshot"
  if grep -aq -e $'\r' -e 'converting big.obj:' "$log"; then
    fail "progress written to a pipe or file ($log): $(cat -v "$log")"
  fi
  grep -q 'vantrel-view: converting big.obj into' "$log" || fail "$log: the run's own lines are missing"
done
# ---- --timings: the conversion's stages on standard error, on a pipe too ----
XDG_CACHE_HOME=$work/cache-timed "$view" --timings --screenshot timed.png box.obj 2>timed.log >/dev/null ||
  fail "--timings: $(cat timed.log)"
for stage in start send check write keep-prepared total; do
  grep -Eq "^timing: $stage [0-9]+(\.[0-9]+)? ms$" timed.log || fail "--timings: no $stage: $(cat timed.log)"
done
# The viewer's arrays, written to the cache on a thread of their own, are
# whole before its total.
sed -n '/^timing: keep-prepared /,$p' timed.log | grep -q '^timing: total ' ||
  fail "--timings: the arrays were not kept before the viewer's total: $(cat timed.log)"
if grep -q '^timing:' pipe.log file.log; then
  fail "stage times without --timings"
fi
echo "ok"
