#!/usr/bin/env bash
# Several models in one vantrel-view command: --screenshot OUT and
# --turntable OUT with OUT an existing folder or a name holding %n, one file
# per model named after it. A model that fails is said in one line and the
# others are still made (status 1 at the end); the converter's report names
# the model on each line; every output is checked as a
# lone screenshot's is; a command whose outputs cannot be told apart is
# refused in one line with status 2, before any work.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
tool=$VANTREL_MODEL_TEST
export XDG_CACHE_HOME=$work/cache
cd "$work"

# A folder of three good models and one that is no model.
mkdir models
tetra models/tetra.obj
cube models/cube.obj
cube models/box.ply.obj
echo "solid nothing" >models/broken.stl
good=(box.ply cube tetra)
small=(--size 96x72)

# errors DIR: standard error's lines but the "saved" ones.
errors() { grep -v '^vantrel-view: saved ' "$1/err.txt" || true; }

# made_pngs DIR NAME...: each DIR/NAME.png a PNG with a model in it.
made_pngs() {
  local dir=$1 name
  shift
  for name in "$@"; do
    png "$dir/$name.png" || { why="$dir/$name.png is no PNG"; return 1; }
    "$tool" box "$dir/$name.png" >/dev/null 2>&1 || { why="$dir/$name.png: $("$tool" box "$dir/$name.png" 2>&1)"; return 1; }
  done
}

# ============================ made ============================

# Into a folder: a picture per good model, the bad one said in one line.
folder_of_models() {
  mkdir shots
  run_in . "$view" "${small[@]}" --screenshot shots models/*
  ((st == 1)) || { why="status $st: $(cat err.txt)"; return 1; }
  made_pngs shots "${good[@]}" || return 1
  [[ $(ls shots) == $'box.ply.png\ncube.png\ntetra.png' ]] || { why="made $(ls shots | tr '\n' ' ')"; return 1; }
  [[ $(errors . | wc -l) == 1 ]] && errors . | grep -q '^vantrel-view: models/broken.stl: ' ||
    { why="not one line naming the bad model: $(cat err.txt)"; return 1; }
  ! "$tool" same shots/cube.png shots/tetra.png 2>/dev/null || { why="cube and tetra drawn alike"; return 1; }
  # The converter's report (its up axis, its counts), each line named by its model.
  grep -q '^models/cube.obj: up: ' out.txt && ! grep -qv '^models/[a-z.]*: ' out.txt ||
    { why="the report's lines are not each named by the model: $(cat out.txt)"; return 1; }
}

# %n in a name: each model's name put in its place, the extension kept.
named_by_pattern() {
  mkdir named
  run_in . "$view" "${small[@]}" --screenshot 'named/%n-shot.png' models/cube.obj models/tetra.obj
  ((st == 0)) || { why="status $st: $(cat err.txt)"; return 1; }
  made_pngs named cube-shot tetra-shot
}

# Turntables: a folder's are WebP; a name's extension says the format.
turntables() {
  mkdir spins
  local args=("${small[@]}" --frames 4 --seconds 1) header name
  run_in . "$view" "${args[@]}" --turntable spins models/cube.obj models/tetra.obj
  ((st == 0)) || { why="folder: status $st: $(cat err.txt)"; return 1; }
  run_in . "$view" "${args[@]}" --turntable 'spins/%n.gif' models/cube.obj models/tetra.obj
  ((st == 0)) || { why="%n.gif: status $st: $(cat err.txt)"; return 1; }
  for name in cube.webp tetra.webp cube.gif tetra.gif; do
    header=$("$tool" animation "spins/$name" | head -n1)
    [[ $header == "${name#*.} 96 72 4 1000 0" ]] || { why="$name read back as '$header'"; return 1; }
  done
}

# ============================ one viewer ============================
# Several pictures are drawn by one viewer (`vantrel --screenshot-list`),
# which takes one scene after another. The viewer of progs/ is a stand-in
# that notes each start (its pid, which exec keeps) in $VIEWER_LOG, so that
# a case can count the viewers and kill one.

# The pictures of a list are those lone screenshots make, pixel for pixel,
# and one viewer drew them all.
like_lone_screenshots() {
  mkdir -p lv/list lv/lone
  cp "$VANTREL_SOURCE_DIR"/data/models/gate.{obj,mtl} lv/
  local list=(models/cube.obj lv/gate.obj models/tetra.obj models/box.ply.obj) m name
  VIEWER_LOG=$work/lv/viewers.log run_in . "$pview" "${small[@]}" --screenshot lv/list "${list[@]}"
  ((st == 0)) || { why="status $st: $(cat err.txt)"; return 1; }
  [[ $(wc -l <lv/viewers.log) == 1 ]] || { why="$(wc -l <lv/viewers.log) viewers drew ${#list[@]} pictures"; return 1; }
  for m in "${list[@]}"; do
    name=$(basename "${m%.obj}")
    XDG_CACHE_HOME=$work/lv/cache run_in . "$view" "${small[@]}" --screenshot "lv/lone/$name.png" "$m"
    ((st == 0)) || { why="lone $m: status $st: $(cat err.txt)"; return 1; }
    "$tool" same "lv/list/$name.png" "lv/lone/$name.png" >/dev/null 2>&1 ||
      { why="$m: the list's picture differs from a lone screenshot's"; return 1; }
  done
}

# A model in the middle that does not convert, and a scene folder whose
# World.obj the viewer refuses (its counts fit its size, so that only the
# viewer reads the index out of range): a line each naming it, the models
# around them made by the same viewer, status 1.
bad_in_the_middle() {
  mkdir -p bm/out
  run_in . "$view" "${small[@]}" --keep bm/refused --screenshot bm/kept.png models/cube.obj
  ((st == 0)) || { why="--keep: status $st: $(cat err.txt)"; return 1; }
  local vertices
  vertices=$(od -An -tu4 -N4 bm/refused/World.obj | tr -d ' ')
  printf '\377\377\377\177' | dd of=bm/refused/World.obj bs=1 seek=$((8 + 12 * vertices)) conv=notrunc status=none
  VIEWER_LOG=$work/bm/viewers.log run_in . "$pview" "${small[@]}" --screenshot bm/out \
    models/tetra.obj models/broken.stl bm/refused models/cube.obj
  ((st == 1)) || { why="status $st: $(cat err.txt)"; return 1; }
  [[ $(errors . | wc -l) == 2 ]] && errors . | grep -q '^vantrel-view: models/broken.stl: ' &&
    errors . | grep -q '^vantrel-view: bm/refused: .*names vertex 2147483647' ||
    { why="not a line for each bad model: $(cat err.txt)"; return 1; }
  made_pngs bm/out tetra cube || return 1
  [[ $(ls bm/out) == $'cube.png\ntetra.png' ]] || { why="made $(ls bm/out | tr '\n' ' ')"; return 1; }
  [[ $(wc -l <bm/viewers.log) == 1 ]] || { why="$(wc -l <bm/viewers.log) viewers: a refused scene ended one"; return 1; }
}

# The viewer killed once the first picture is made: the model it was
# drawing, if any, is named in one line; the others are made by a new
# viewer; no hang, and no viewer left running.
viewer_killed() {
  mkdir -p vk/out
  local m list=() name named=0 pid
  for m in a b c d e; do
    cube "vk/$m.obj"
    list+=("vk/$m.obj")
  done
  (cd "$work" && VIEWER_LOG=$work/vk/viewers.log exec timeout 120 "$pview" "${small[@]}" --screenshot vk/out "${list[@]}") \
    >vk/out.txt 2>vk/err.txt &
  pid=$!
  for ((m = 0; m < 1200; m++)); do
    [[ -e vk/out/a.png ]] && break
    sleep 0.05
  done
  kill -KILL "$(head -n1 vk/viewers.log)" 2>/dev/null || true
  st=0
  wait "$pid" || st=$?
  ((st != 124)) || { why="the command hung"; return 1; }
  for m in "${list[@]}"; do
    name=$(basename "$m" .obj)
    png "vk/out/$name.png" && continue
    grep -q "^vantrel-view: $m: the viewer ended by signal 9 before its picture was made$" vk/err.txt ||
      { why="$m neither made nor named: $(cat vk/err.txt)"; return 1; }
    named=$((named + 1))
  done
  ((named <= 1 && st == (named > 0 ? 1 : 0))) || { why="status $st with $named named: $(cat vk/err.txt)"; return 1; }
  png vk/out/e.png || { why="the last model was not made"; return 1; }
  [[ $(wc -l <vk/viewers.log) == 2 ]] || { why="$(wc -l <vk/viewers.log) viewers started, not 2"; return 1; }
  for pid in $(cat vk/viewers.log); do
    ! kill -0 "$pid" 2>/dev/null || { why="viewer $pid still runs"; return 1; }
  done
}

# Ctrl-C or TERM once the first picture is made, while the second model
# converts (slowly, by the stand-in converter): the first is said to be
# saved, nothing else is written, the status is the signal's, and no viewer
# or temporary is left.
interrupted() {
  mkdir -p iv
  local sig want m pid
  for m in a b c; do cube "iv/$m.obj"; done
  while IFS='|' read -r sig want; do
    rm -rf iv/out iv/viewers.log cache && mkdir iv/out
    (cd "$work" && CONVERT_SLOW=2 VIEWER_LOG=$work/iv/viewers.log exec timeout 120 "$pview" "${small[@]}" \
      --screenshot iv/out iv/a.obj iv/b.obj iv/c.obj) >iv/out.txt 2>iv/err.txt &
    pid=$!
    for ((m = 0; m < 1200; m++)); do
      [[ -e iv/out/a.png ]] && break
      sleep 0.05
    done
    kill "-$sig" "$pid"
    st=0
    wait "$pid" || st=$?
    ((st == want)) || { why="$sig: status $st: $(cat iv/err.txt)"; return 1; }
    [[ $(ls -A iv/out) == a.png ]] && says iv/err.txt "vantrel-view: saved iv/out/a.png" ||
      { why="$sig: made $(ls -A iv/out | tr '\n' ' '): $(cat iv/err.txt)"; return 1; }
    for pid in $(cat iv/viewers.log); do
      ! kill -0 "$pid" 2>/dev/null || { why="$sig: viewer $pid still runs"; return 1; }
    done
  done <<'ROWS'
INT|130
TERM|143
ROWS
}

# ============================ refused ============================

# The command's outputs checked before any work: status 2, one line, nothing made.
usage_refused() {
  local row want args
  mkdir -p u/out
  while IFS='|' read -r want args; do
    rm -rf cache
    # shellcheck disable=SC2086 # the table's words hold no spaces
    run_in . "$view" "${small[@]}" $args
    if ((st != 2)) || [[ $(wc -l <err.txt) != 1 ]] || ! says err.txt "$want"; then
      why="$args: status $st: $(cat err.txt)"
      return 1
    fi
    [[ ! -e cache && -z $(ls u/out) ]] || { why="$args: something was made"; return 1; }
  done <<'ROWS'
several models need --screenshot OUT|models/cube.obj models/tetra.obj
"u/shot.png" is neither|--screenshot u/shot.png models/cube.obj models/tetra.obj
"u/spin.webp" is neither|--turntable u/spin.webp models/cube.obj models/tetra.obj
models/cube.obj and u/cube.stl would both make u/out/cube.png|--screenshot u/out models/cube.obj u/cube.stl
would both make u/out/cube.png|--screenshot u/out/%n.png models/cube.obj models/cube.obj
--turntable: "u/out/%n" is none of|--turntable u/out/%n models/cube.obj
--keep DIR takes one model|--keep u/kept --screenshot u/out models/cube.obj models/tetra.obj
ROWS
}

# Each output checked as a lone screenshot's is: a FIFO, a device, a link, a
# missing folder and another model of the command are each refused in one
# line with status 1, and the models beside them are still made.
each_target_checked() {
  mkdir -p t/out t/real
  local m row want args
  for m in fifo made link gone cube xcube null; do cube "t/$m.obj"; done
  mkfifo t/out/fifo.png t/real/pipe
  ln -s ../real/pipe t/out/link.png
  while IFS='|' read -r want args; do
    # shellcheck disable=SC2086 # the table's words hold no spaces
    run_in t "$view" "${small[@]}" --screenshot $args
    if ((st != 1)) || [[ $(errors t | wc -l) != 1 ]] || ! says t/err.txt "$want"; then
      why="$args: status $st: $(cat t/err.txt)"
      return 1
    fi
  done <<'ROWS'
out/fifo.png: is a FIFO|out/%n.png fifo.obj made.obj
out/link.png: is a symbolic link to something that is a FIFO|out/%n.png link.obj
/dev/null: is a device|/dev/%n null.obj
xcube.obj: is another model of this command (xcube.obj) itself|x%n.obj cube.obj xcube.obj
missing/gone.png: cannot be written: the folder missing|missing/%n.png gone.obj
ROWS
  png t/out/made.png && png t/xxcube.obj || { why="the models beside the refused ones were not made"; return 1; }
  cmp -s t/cube.obj t/xcube.obj || { why="xcube.obj was written over"; return 1; }
}

mkdir u progs
cube u/cube.stl
copy_programs progs
mv progs/vantrel-model progs/vantrel-model.real
cat >progs/vantrel-model <<'STAND_IN'
#!/bin/bash
echo $$ >>"$VIEWER_LOG"
exec "$0.real" "$@"
STAND_IN
chmod 755 progs/vantrel-model
pview=$work/progs/vantrel-view
export VIEWER_LOG=/dev/null
cases=(
  "made|folder_of_models"
  "made|named_by_pattern"
  "made|turntables"
  "one viewer|like_lone_screenshots"
  "one viewer|bad_in_the_middle"
  "one viewer|viewer_killed"
  "one viewer|interrupted"
  "refused|usage_refused"
  "refused|each_target_checked"
)
run_named_cases "test_view_many: ok"
