#!/usr/bin/env bash
# Hostile inputs, one table: each case starts from the sample scene and puts
# something that is no plain file in place of one input (a FIFO with no
# writer, a device, a symbolic link, a second hard link to a file outside the
# scene, a sparse 3 GiB shader), or runs the
# viewer on a large valid scene under address-space limits: one too tight for
# its arrays, and some where the arrays fit but the driver's share of drawing
# it does not. The viewer must print the case's line, start drawing within a
# few seconds (a hang fails the case), quit on Escape with status 0, and
# leave the files it must not touch as they were.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
source "$VANTREL_SOURCE_DIR/scripts/lib/scene-cases.sh"
data="$VANTREL_SOURCE_DIR/data"
gen_scene="$VANTREL_BINARY_DIR/tools/gen-scene/vantrel-gen-scene"

# A hang at start-up shows as no frames within this many seconds.
case_start_limit=20

# ---- set-ups: each spoils the sample scene in the current folder ----

fifo() { rm -f "$1" && mkfifo "$1"; }
device() { rm -f "$1" && ln -s /dev/zero "$1"; }
# A file outside the scene that debug.txt points at: it must stay as it is.
linked_log() { printf 'keep me\n' >"$work/$1.target" && ln -s "$work/$1.target" debug.txt; }
dangling_log() { ln -s "$work/$1.nowhere" debug.txt; }
# A file outside the scene that debug.txt is a second name of.
hard_linked_log() { printf 'keep me\n' >"$work/$1.target" && ln "$work/$1.target" debug.txt; }
# A large valid scene: its file fits in memory, its expansion does not.
big_world() { cp "$work/big.obj" World.obj; }

# ---- checks after the viewer has quit ----

target_unchanged() { [[ "$(cat "$work/$1.target")" == "keep me" ]]; }
nothing_created() { [[ ! -e "$work/$1.nowhere" && -L debug.txt ]]; }
# Nothing was built from the file: no counts were printed.
empty_scene() { ! grep -q '^Vertex Count:' "$work/$1.out"; }

# name | setup | a line the output must hold (a fixed string) | check after
cases=(
  "fifo_world|fifo World.obj|Error: World.obj: cannot be read: it is not a regular file (a FIFO)|empty_scene"
  "fifo_texture|fifo tex2.bmp|Error: tex2.bmp: cannot be read: it is not a regular file (a FIFO)|"
  "fifo_vertex_shader|fifo vshader.sh|Error: vshader.sh: cannot be read: it is not a regular file (a FIFO)|"
  "fifo_light_pass_shader|fifo emptyshader.sh|Error: emptyshader.sh: cannot be read: it is not a regular file (a FIFO)|"
  "fifo_scene_pass_shader|fifo shader.sh|Error: shader.sh: cannot be read: it is not a regular file (a FIFO)|"
  "fifo_debug_log|fifo debug.txt|Error: debug.txt is not a regular file: shader logs are not kept|"
  "device_world|device World.obj|Error: World.obj: cannot be read: it is not a regular file (a character device)|empty_scene"
  "device_texture|device tex2.bmp|Error: tex2.bmp: cannot be read: it is not a regular file (a character device)|"
  "device_shader|device shader.sh|Error: shader.sh: cannot be read: it is not a regular file (a character device)|"
  "debug_log_links_to_a_file|linked_log debug_log_links_to_a_file|Error: debug.txt is a symbolic link: shader logs are not kept|target_unchanged"
  "debug_log_dangling_link|dangling_log debug_log_dangling_link|Error: debug.txt is a symbolic link: shader logs are not kept|nothing_created"
  "debug_log_hard_linked|hard_linked_log debug_log_hard_linked|Error: debug.txt has other hard links: shader logs are not kept|target_unchanged"
  "shader_of_3_gib|truncate -s 3G shader.sh|Error: shader.sh: cannot be read: it is 3221225472 bytes, more than the limit of 16 MiB|"
  "world_too_big_for_memory|big_world|Error: World.obj: not enough memory for |empty_scene"
  "world_arrays_fit_16_mb_short_of_drawing|big_world|Error: World.obj: not enough memory for |empty_scene"
  "world_arrays_fit_24_mb_short_of_drawing|big_world|Error: World.obj: not enough memory for |empty_scene"
  "world_arrays_fit_32_mb_short_of_drawing|big_world|Error: World.obj: not enough memory for |empty_scene"
)

# An address-space limit is no test of a sanitizer build: its runtime
# reserves terabytes of shadow memory and handles failed allocations itself.
sanitized=0
! grep -q __asan_init "$VANTREL_BIN" || sanitized=1

skip_case() {
  ((sanitized)) && [[ "$1" == world_* ]] && why="sanitizer build"
}

# address_space_kb NAME WORLD FIELD: the viewer's VmPeak or VmSize once it
# draws the sample scene with WORLD as its World.obj.
address_space_kb() {
  mkdir "$work/$1"
  cp "$2" "$work/$1/World.obj"
  cp "$data/tex2.bmp" "$data/vshader.sh" "$data/emptyshader.sh" "$data/shader.sh" "$work/$1"
  viewer_start "$work/$1" "$work/$1.out" "$work/$1.err"
  viewer_wait_frames 5 60 || fail "the $1 scene drew no frames"
  awk -v field="$3:" '$1 == field {print $2}' "/proc/$VIEWER_PID/status"
  viewer_quit >/dev/null || fail "the $1 scene did not end with status 0"
}
big_cases=0
for row in "${cases[@]}"; do [[ "$row" != world_* ]] || ! case_wanted "${row%%|*}" || big_cases=1; done
if ((!sanitized && big_cases)); then
  "$gen_scene" --triangles 2000000 --world "$work/big.obj" --texture /dev/null >/dev/null
  # The sample scene's peak sets the first limit: room for the big scene's
  # file on top, but not for its per-corner arrays (108 bytes a triangle,
  # about 216 MB here, against 100 MB to spare).
  sample_peak_kb=$(address_space_kb sample "$data/World.obj" VmPeak)
  case_limit_kb[world_too_big_for_memory]=$(( sample_peak_kb + $(stat -c %s "$work/big.obj") / 1024 + 100 * 1024 ))
  # What the big scene maps once it draws sets the others: its arrays fit,
  # but not what the driver takes after them to compile and draw (about
  # 110 MB on llvmpipe, where a limit 16 to 34 MB short of this size once
  # ended the viewer inside the driver's first draw).
  big_drawing_kb=$(address_space_kb drawing "$work/big.obj" VmSize)
  for short in 16 24 32; do
    case_limit_kb[world_arrays_fit_${short}_mb_short_of_drawing]=$(( big_drawing_kb - short * 1024 ))
  done
fi

run_scene_cases hostile-input
