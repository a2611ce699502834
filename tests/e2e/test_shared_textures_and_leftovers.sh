#!/usr/bin/env bash
# What many materials on one image cost, what the converter hands the
# viewer, and what killed runs leave: one table of cases run as a user runs
# the programs, on real files, with real signals.
#
#   one image       many materials naming one texture file cost what one
#                   does: the viewer's memory (peak RSS), the converter's
#                   reads of the file, and a thumbnail within its own time
#   looks           the converter writes no looks the viewer refuses: not
#                   finite texture coordinates, more materials than it takes
#   leftovers       a SIGKILLed thumbnailer's scratch folder, and a viewer's
#                   Prepared.bin temporary cut short by a signal, are removed
#                   by the next run; a live run's and another user's (as
#                   root, through a folder chowned to nobody) stay
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
thumbnail=${VANTREL_THUMBNAIL_BIN:-$VANTREL_BINARY_DIR/tools/thumbnail/vantrel-thumbnail}
# A sanitizer build runs several times slower: no test of a time limit.
sanitized=0
! grep -q __asan_init "$VANTREL_BIN" || sanitized=1
cd "$work"

is_root() { [[ $(id -u) -eq 0 ]]; }
# Runs a command: its peak resident memory in KiB in $rss, its status in
# $st, its output in OUT.out and OUT.err.
measure() {
  local out=$1
  shift
  st=0
  /usr/bin/time -f %M -o "$out.rss" "$@" >"$out.out" 2>"$out.err" || st=$?
  rss=$(tail -n 1 "$out.rss")
}

# ============================ one image ============================

# N triangles of N materials, each sampling one 2048 x 2048 PNG its own way
# (wrap, filter), converted: the viewer takes no more memory for 8 than for
# 1 (it took a decoded copy and a texture of its own per material: +150 MB).
viewer_one_texture_per_image() {
  local n one eight
  for n in 1 8; do
    mkdir -p "v$n/out"
    "$VANTREL_MODEL_TEST" atlas $n 2048 "v$n"
    "$convert" --materials "v$n/out/tex2.bmp" "v$n/model.gltf" "v$n/out/World.obj" >/dev/null 2>"v$n/convert.err" ||
      { why="$n materials do not convert: $(cat "v$n/convert.err")"; return 1; }
  done
  # In the sanitizer build freed memory waits in a quarantine before it is
  # used again, which grows with the work done, not with what is kept.
  for n in 1 8; do
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0 SDL_VIDEODRIVER=offscreen \
      measure "v$n/run" "$VANTREL_BIN" --model "v$n/out" --size 64x48 --screenshot "v$n/s.png"
    [[ $st -eq 0 ]] || { why="$n materials: status $st: $(cat "v$n/run.err")"; return 1; }
    [[ $n -eq 1 ]] && one=$rss || eight=$rss
  done
  # The image decoded is 16 MiB: one more copy of it would show.
  ((eight - one < 16 * 1024)) || { why="peak RSS $one KiB for 1 material, $eight KiB for 8"; return 1; }
}

# The converter reads the image once for 8 materials, as OBJ and as glTF
# (its colour pass read it again for each: 45 materials on an 8192 x 8192
# image ran out of the import's 30 s).
convert_reads_image_once() {
  strace -f -qq -o /dev/null true 2>/dev/null || { why="strace cannot trace here"; return 77; }
  mkdir -p c/out
  "$VANTREL_MODEL_TEST" atlas 8 256 c
  local kind opens
  for kind in obj gltf; do
    # The leak check cannot run under ptrace; the sanitizer build's other
    # cases keep it.
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -e trace=open,openat -o "c/$kind.trace" \
      "$convert" --materials c/out/tex2.bmp "c/model.$kind" c/out/World.obj >/dev/null 2>"c/$kind.err" ||
      { why="$kind: does not convert: $(cat "c/$kind.err")"; return 1; }
    opens=$(grep -c 'atlas\.png"' "c/$kind.trace" || true)
    [[ $opens -eq 1 ]] || { why="$kind: the image was opened $opens times for 8 materials"; return 1; }
  done
}

# 45 materials on one 4096 x 4096 image: the thumbnailer makes the picture
# within its own time limit (each material's decode used it all up).
thumbnail_of_an_atlas() {
  ((!sanitized)) || { why="the thumbnailer's time limit in a sanitizer build"; return 77; }
  mkdir -p t
  "$VANTREL_MODEL_TEST" atlas 45 4096 t
  local kind
  for kind in obj gltf; do
    st=0
    "$thumbnail" -s 64 "t/model.$kind" "t/$kind.png" 2>"t/$kind.err" || st=$?
    [[ $st -eq 0 && -s t/$kind.png ]] || { why="$kind: status $st: $(cat "t/$kind.err")"; return 1; }
  done
}

# ============================ looks ============================

# A text OBJ whose texture coordinates are nan and 1e39 (beyond a float):
# the converter says so and writes 0 there; the viewer takes the looks (it
# refused them, showing the model light grey).
convert_unreadable_tex_coords() {
  mkdir -p n/out
  "$VANTREL_MODEL_TEST" atlas 1 16 n
  printf 'mtllib model.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt nan 0\nvt 1e39 1\nvt 0 1\nusemtl m0\nf 1/1 2/2 3/3\n' >n/odd.obj
  st=0
  "$convert" --materials n/out/tex2.bmp n/odd.obj n/out/World.obj >/dev/null 2>n/convert.err || st=$?
  [[ $st -eq 0 ]] || { why="status $st: $(cat n/convert.err)"; return 1; }
  says n/convert.err "n/odd.obj: 2 vertices have texture coordinates that are not finite numbers" ||
    { why="no line: $(cat n/convert.err)"; return 1; }
  SDL_VIDEODRIVER=offscreen "$VANTREL_BIN" --model n/out --size 64x48 --screenshot n/s.png 2>n/view.err ||
    { why="the viewer: $(cat n/view.err)"; return 1; }
  [[ ! -s n/view.err ]] || { why="the viewer: $(cat n/view.err)"; return 1; }
}

# N triangles, each of its own material: all of other colours, or (ALIKE 1)
# of two colours; the materials go to MTL.
many_materials() {
  awk -v n="$1" -v alike="$2" -v mtl="$3" 'BEGIN {
    print "mtllib " mtl
    for (i = 0; i < n; i++) {
      x = i % 300; y = int(i / 300)
      printf "v %d %d 0\nv %d %d 0\nv %d %d 0\nusemtl m%d\nf %d %d %d\n", x, y, x + 1, y, x, y + 1, i, 3 * i + 1, 3 * i + 2, 3 * i + 3
      printf "newmtl m%d\nKd %.6f 0.5 0.5\n", i, alike ? (i % 2) / 2 : i / n >mtl
    }
  }'
}

# More materials than the viewer takes: alike ones become one; 65,537
# different ones are refused with a line, nothing written (the viewer
# refused the file written, showing the model light grey).
convert_material_count() {
  mkdir -p mm/alike mm/many
  (cd mm && many_materials 70000 1 alike.mtl >alike.obj && many_materials 65537 0 many.mtl >many.obj)
  st=0
  "$convert" --materials mm/alike/tex2.bmp mm/alike.obj mm/alike/World.obj >mm/alike.out 2>mm/alike.err || st=$?
  [[ $st -eq 0 ]] && says mm/alike.out "looks: 2 materials" ||
    { why="70,000 alike: status $st: $(cat mm/alike.err mm/alike.out)"; return 1; }
  SDL_VIDEODRIVER=offscreen "$VANTREL_BIN" --model mm/alike --size 64x48 --screenshot mm/s.png 2>mm/view.err &&
    [[ ! -s mm/view.err ]] || { why="the viewer: $(cat mm/view.err)"; return 1; }
  st=0
  "$convert" --materials mm/many/tex2.bmp mm/many.obj mm/many/World.obj >/dev/null 2>mm/many.err || st=$?
  [[ $st -eq 1 ]] && says mm/many.err "mm/many.obj: the model's triangles are drawn with 65537 different materials; the viewer takes at most 65536" ||
    { why="65,537 different: status $st: $(cat mm/many.err)"; return 1; }
  [[ -z $(ls -A mm/many) ]] || { why="65,537 different: written: $(ls -A mm/many)"; return 1; }
}

# ============================ leftovers ============================

scratch() { compgen -G "$TMPDIR/vantrel-thumbnail.*" || true; }
# Waits for a scratch folder other than those named in $1; prints it.
new_scratch() {
  local i f
  for i in $(seq 200); do
    for f in $(scratch); do [[ " $1 " == *" $f "* ]] || { echo "$f"; return 0; }; done
    sleep 0.05
  done
  return 1
}

# A thumbnailer killed with SIGKILL mid-run leaves its scratch folder (the
# converted model in it); the next run removes it, but neither a stopped
# (live) run's nor another user's. The live run starts first, so that no run
# but the last starts after the killed one.
thumbnail_killed_scratch_removed() {
  local TMPDIR=$work/tmp
  export TMPDIR
  mkdir -p tk "$TMPDIR"
  "$VANTREL_MODEL_TEST" atlas 8 2048 tk
  "$VANTREL_MODEL_TEST" model sphere tk/small.obj
  local stopped result=0
  "$thumbnail" -s 64 tk/model.gltf tk/a.png 2>/dev/null &
  stopped=$!
  kill_run_beside_a_stopped_one "$stopped" || result=$?
  # A stopped run left behind would hold the test's output open.
  kill -KILL "$stopped"
  wait "$stopped" 2>/dev/null || true
  return $result
}

kill_run_beside_a_stopped_one() {
  local stopped=$1 live killed other="" pid i left
  live=$(new_scratch "") || { why="no scratch folder appeared"; return 1; }
  kill -STOP "$stopped"
  "$thumbnail" -s 64 tk/model.gltf tk/b.png 2>/dev/null &
  pid=$!
  killed=$(new_scratch "$live") || { why="no second scratch folder appeared"; return 1; }
  for i in $(seq 200); do [[ -e $killed/World.obj ]] && break || sleep 0.05; done
  kill -KILL $pid
  wait $pid 2>/dev/null || true
  if is_root; then
    other=$TMPDIR/vantrel-thumbnail.other
    mkdir "$other" && touch -d '-10 minutes' "$other" && chown nobody "$other"
  fi
  sleep 1.1 # both left before the next run starts
  [[ -d $killed ]] || { why="the killed run's folder went by itself"; return 1; }
  st=0
  "$thumbnail" -s 64 tk/small.obj tk/c.png 2>tk/c.err || st=$?
  left=$(scratch | tr '\n' ' ')
  [[ $st -eq 0 ]] || { why="the next run: status $st: $(cat tk/c.err)"; return 1; }
  [[ ! -e $killed ]] || { why="the killed run's folder is left: $(ls -A "$killed" | tr '\n' ' ')"; return 1; }
  [[ -d $live ]] || { why="the stopped (live) run's folder was removed"; return 1; }
  [[ -z $other || -d $other ]] || { why="another user's folder was removed"; return 1; }
  [[ $(printf '%s\n' $left | sort) == $(printf '%s\n' "$live" $other | sort) ]] || { why="left: $left"; return 1; }
}

# A viewer ended by a signal while it wrote Prepared.bin (here SIGXFSZ, at
# a file-size limit) leaves its temporary in the cache entry; the next
# vantrel-view run removes it, but not one a live writer holds.
prepared_temporary_removed() {
  mkdir -p pt
  local XDG_CACHE_HOME=$work/pt/cache entry held
  export XDG_CACHE_HOME
  "$VANTREL_MODEL_TEST" model sphere pt/m.obj
  "$view" --size 64x48 --screenshot pt/s1.png pt/m.obj >/dev/null 2>pt/1.err || { why="first view: $(cat pt/1.err)"; return 1; }
  entry=$(compgen -G "$XDG_CACHE_HOME/vantrel/[0-9a-f]*[0-9a-f]" | head -n 1)
  # As the cache's trimming leaves an entry: without its kept files.
  rm "$entry/Prepared.bin"
  (ulimit -f 64 && exec "$view" --size 64x48 --screenshot pt/s2.png pt/m.obj) >/dev/null 2>pt/2.err || true
  compgen -G "$entry/.Prepared.bin-*" >/dev/null || { why="no temporary was left: $(ls -A "$entry")"; return 1; }
  # One another viewer is writing now: held locked.
  held=$entry/.Prepared.bin-999999-0
  : >"$held"
  (exec 9<"$held" && flock 9 && exec sleep 60) >/dev/null 2>&1 &
  local holder=$!
  sleep 1.1 # left before the next run starts
  st=0
  "$view" --size 64x48 --screenshot pt/s3.png pt/m.obj >/dev/null 2>pt/3.err || st=$?
  kill $holder 2>/dev/null || true
  wait $holder 2>/dev/null || true
  [[ $st -eq 0 ]] || { why="the next view: status $st: $(cat pt/3.err)"; return 1; }
  local left
  left=$(cd "$entry" && compgen -G ".Prepared.bin-*" | tr '\n' ' ')
  [[ $left == ".Prepared.bin-999999-0 " ]] || { why="temporaries left: $left"; return 1; }
  [[ -f $entry/Prepared.bin ]] || { why="no Prepared.bin kept"; return 1; }
}

cases=(
  "one image|viewer_one_texture_per_image"
  "one image|convert_reads_image_once"
  "one image|thumbnail_of_an_atlas"
  "looks|convert_unreadable_tex_coords"
  "looks|convert_material_count"
  "leftovers|thumbnail_killed_scratch_removed"
  "leftovers|prepared_temporary_removed"
)

run_named_cases "ok: shared textures and leftovers"
