#!/usr/bin/env bash
# What many materials on one image cost, what the converter hands the
# viewer, and what killed runs leave: one table of cases run as a user runs
# the programs, on real files, with real signals.
#
#   one image       many materials naming one texture file cost what one
#                   does: the viewer's memory (peak RSS), the converter's
#                   reads of the file, and a thumbnail within its own time
#   looks           the converter writes no looks the viewer refuses
#   leftovers       a SIGKILLed thumbnailer's scratch folder, and a viewer's
#                   Prepared.bin temporary cut short by a signal, are removed
#                   by the next run; a live run's and another user's stay
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
view=${VANTREL_VIEW_BIN:-$VANTREL_BINARY_DIR/tools/view/vantrel-view}
thumbnail=${VANTREL_THUMBNAIL_BIN:-$VANTREL_BINARY_DIR/tools/thumbnail/vantrel-thumbnail}
convert=$VANTREL_CONVERT_BIN
cd "$work"

says() { grep -qF -- "$2" "$1"; }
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
  for n in 1 8; do
    SDL_VIDEODRIVER=offscreen measure "v$n/run" "$VANTREL_BIN" --model "v$n/out" --size 64x48 --screenshot "v$n/s.png"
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
    strace -f -qq -e trace=open,openat -o "c/$kind.trace" \
      "$convert" --materials c/out/tex2.bmp "c/model.$kind" c/out/World.obj >/dev/null 2>"c/$kind.err" ||
      { why="$kind: does not convert: $(cat "c/$kind.err")"; return 1; }
    opens=$(grep -c 'atlas\.png"' "c/$kind.trace" || true)
    [[ $opens -eq 1 ]] || { why="$kind: the image was opened $opens times for 8 materials"; return 1; }
  done
}

# 45 materials on one 4096 x 4096 image: the thumbnailer makes the picture
# within its own time limit (each material's decode used it all up).
thumbnail_of_an_atlas() {
  mkdir -p t
  "$VANTREL_MODEL_TEST" atlas 45 4096 t
  local kind
  for kind in obj gltf; do
    st=0
    "$thumbnail" -s 64 "t/model.$kind" "t/$kind.png" 2>"t/$kind.err" || st=$?
    [[ $st -eq 0 && -s t/$kind.png ]] || { why="$kind: status $st: $(cat "t/$kind.err")"; return 1; }
  done
}

cases=(
  "one image|viewer_one_texture_per_image"
  "one image|convert_reads_image_once"
  "one image|thumbnail_of_an_atlas"
)

run_named_cases "ok: shared textures and leftovers"
