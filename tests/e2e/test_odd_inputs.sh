#!/usr/bin/env bash
# Odd but honest inputs and surroundings, one table of cases run as a user
# runs them:
#
#   text      an OBJ with UTF-8's byte order mark reads as without it; a face
#             index beyond 32 bits is said to be out of range, never shown
#             as another number
#   pipes     a progress pipe nobody reads stops the progress, not the
#             conversion
#   cache     a relative XDG_CACHE_HOME is no cache: nothing lands in the
#             working folder (Mesa's shader cache included)
#   display   Xvfb's own reason, from the end of a long log, when it fails
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
export XDG_CACHE_HOME=$work/cache
cd "$work"

tetra >m.obj

# ============================ text ============================

# The mark before the first "v": the model as without it; and a folder's
# World.obj that is such a text OBJ is named as one.
obj_byte_order_mark() {
  mkdir -p b/scene && { printf '\xef\xbb\xbf'; tetra; } >b/bom.obj
  run_in b "$convert" bom.obj out.obj
  [[ $st -eq 0 ]] && says b/out.txt "out.obj: 4 vertices, 4 triangles" || { why="status $st: $(cat b/err.txt)"; return 1; }
  cp b/bom.obj b/scene/World.obj && cp "$VANTREL_SOURCE_DIR/data/tex2.bmp" b/scene/
  run_in b "$view" --size 64x48 --screenshot s.png scene
  [[ $st -eq 1 ]] && says b/err.txt "scene/World.obj: is a text Wavefront OBJ model" ||
    { why="a folder's marked text OBJ: status $st: $(cat b/err.txt)"; return 1; }
}

# Indices past 32 bits, as vertex, texture coordinate and normal, either sign.
face_index_beyond_32_bits() {
  mkdir -p i
  local face n=0
  for face in 'f 1 2 4294967299' 'f 1 2 -4294967299' 'f 1 2 99999999999999999999' 'f 1/1 2/1 3/8589934593' \
    'f 1//1 2//1 3//-8589934593'; do
    n=$((n + 1))
    { printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n'; echo "$face"; } >"i/$n.obj"
    run_in i "$convert" "$n.obj" "$n-out.obj"
    [[ $st -eq 1 ]] && says i/err.txt "out of range (an index beyond 32 bits)" ||
      { why="'$face': status $st: $(cat i/err.txt)"; return 1; }
    ! grep -qE '214748364[78]' i/err.txt || { why="'$face': another number shown: $(cat i/err.txt)"; return 1; }
  done
}

# ============================ pipes ============================

# --progress-fd on a pipe whose reader has gone: the conversion goes on.
progress_pipe_without_reader() {
  mkdir -p p && cp m.obj p/ && mkfifo p/fifo
  st=0
  (
    cd p
    exec 4<>fifo 3>fifo 4<&-
    exec timeout 120 "$convert" --progress-fd 3 m.obj out.obj
  ) >p/out.txt 2>p/err.txt || st=$?
  [[ $st -eq 0 && -s p/out.obj ]] || { why="status $st: $(cat p/err.txt)"; return 1; }
}

# ============================ cache ============================

# The viewer and vantrel-view under XDG_CACHE_HOME=rel: no ./rel, and
# vantrel-view keeps its scenes in the home folder's cache instead.
relative_cache_home() {
  mkdir -p c/home c/scene && cp m.obj c/ && "$convert" --materials c/scene/tex2.bmp m.obj c/scene/World.obj >/dev/null
  run_in c env -u MESA_SHADER_CACHE_DISABLE -u MESA_GLSL_CACHE_DISABLE XDG_CACHE_HOME=rel SDL_VIDEODRIVER=offscreen \
    "$VANTREL_BIN" --model scene --size 64x48 --screenshot s.png
  [[ $st -eq 0 ]] && png c/s.png || { why="vantrel: status $st: $(cat c/err.txt)"; return 1; }
  [[ ! -e c/rel ]] || { why="vantrel made $(find c/rel | head -n 3 | tr '\n' ' ')"; return 1; }
  run_in c env -u MESA_SHADER_CACHE_DISABLE -u MESA_GLSL_CACHE_DISABLE XDG_CACHE_HOME=rel HOME="$work/c/home" \
    "$view" --size 64x48 --screenshot v.png m.obj
  [[ $st -eq 0 ]] && png c/v.png || { why="vantrel-view: status $st: $(cat c/err.txt)"; return 1; }
  [[ ! -e c/rel ]] || { why="vantrel-view made $(find c/rel | head -n 3 | tr '\n' ' ')"; return 1; }
  [[ -d c/home/.cache/vantrel ]] || { why="no cache in the home folder: $(cat c/err.txt)"; return 1; }
}

# ============================ display ============================

# An Xvfb that writes 100 KiB of warnings, then its reason, and fails: the
# reason is shown.
xvfb_reason_after_long_log() {
  mkdir -p x/bin && cp m.obj x/
  cat >x/bin/Xvfb <<'EOF'
#!/bin/sh
i=0
while [ $i -lt 2000 ]; do echo "(WW) a warning of no interest, number $i, fifty bytes" >&2; i=$((i + 1)); done
echo "(EE) Fatal server error: the reason at the end" >&2
exit 1
EOF
  chmod +x x/bin/Xvfb
  run_in x env -u DISPLAY __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent PATH="$work/x/bin:$PATH" \
    "$view" --size 64x48 --screenshot s.png m.obj
  [[ $st -eq 1 ]] || { why="status $st: $(cat x/err.txt)"; return 1; }
  says x/err.txt "Xvfb: (EE) Fatal server error: the reason at the end" || { why="no reason: $(tail -n 3 x/err.txt)"; return 1; }
}

cases=(
  "text|obj_byte_order_mark"
  "text|face_index_beyond_32_bits"
  "pipes|progress_pipe_without_reader"
  "cache|relative_cache_home"
  "display|xvfb_reason_after_long_log"
)

run_named_cases "ok: odd inputs read, said and survived"
