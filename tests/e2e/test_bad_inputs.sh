#!/usr/bin/env bash
# Bad input files, one table: each case starts from the sample scene and
# spoils one file (World.obj, tex2.bmp, a shader, debug.txt), runs the real
# viewer, and checks that it prints the case's message, keeps drawing frames,
# ends with status 0 on Escape, and never holds much more memory than the
# sample scene does (so no count in a file makes it allocate what the file
# does not hold).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
source "$VANTREL_SOURCE_DIR/scripts/lib/scene-cases.sh"
data="$VANTREL_SOURCE_DIR/data"

# ---- bytes ----

# le32 N...: each value as 4 little-endian bytes (two's complement).
le32() {
  local v
  for v in "$@"; do
    v=$(( v & 0xffffffff ))
    printf "\\x$(printf %02x $(( v & 255 )))\\x$(printf %02x $(( v >> 8 & 255 )))"
    printf "\\x$(printf %02x $(( v >> 16 & 255 )))\\x$(printf %02x $(( v >> 24 & 255 )))"
  done
}
le16() { printf "\\x$(printf %02x $(( $1 & 255 )))\\x$(printf %02x $(( $1 >> 8 & 255 )))"; }
# repeat N BYTE: N copies of one byte (given as two hex digits).
repeat() { head -c "$1" /dev/zero | tr '\0' "\\$(printf %03o $(( 16#$2 )))"; }

# world [V T M LAST_INDEX RECORDS]: one triangle, with the counts given: V at
# 0, three vertices at 4, T at 40, three indices at 44 (the last one given),
# M at 56, then RECORDS texture vertices and one texture triangle (72 bytes
# with no texture vertices).
world() {
  local v=${1:-3} t=${2:-1} m=${3:-0} last_index=${4:-2} records=${5:-0} k
  le32 "$v"
  le32 0 0 0 0x3f800000 0 0 0 0x3f800000 0  # (0,0,0) (1,0,0) (0,1,0)
  le32 "$t" 0 1 "$last_index" "$m"
  for ((k = 0; k < records; k++)); do le32 0 0; done
  le32 0 0 0
}

# bmp W H BITS COMPRESSION COLOURS < pixels: a BITMAPINFOHEADER file with a
# palette of COLOURS grey entries; the pixel bytes come from standard input.
bmp() {
  local w=$1 h=$2 bits=$3 compression=$4 colours=$5 pixels
  pixels=$(mktemp)
  cat >"$pixels"
  local offset=$(( 54 + 4 * colours )) size
  size=$(stat -c %s "$pixels")
  printf 'BM'
  le32 $(( offset + size )) 0 "$offset" 40 "$w" "$h"
  le16 1
  le16 "$bits"
  le32 "$compression" "$size" 2835 2835 "$colours" 0
  local c
  for ((c = 0; c < colours; c++)); do le32 $(( c * 0x010101 )); done
  cat "$pixels"
  rm -f "$pixels"
}

# ---- cases: each spoils the sample scene in the current folder ----

world_file() { "$@" >World.obj; }
tex() { "$@" >tex2.bmp; }
with_nul() { head -c 300 "$data/shader.sh"; printf '\0'; tail -c +301 "$data/shader.sh"; }

# name | setup | a line the output must hold (a fixed string). World.obj has
# one case of each kind here, for what only the running viewer shows: the
# line printed, frames still drawn, the exit status and the memory held (the
# counts that would ask for gigabytes); the parser's own tests hold every case.
cases=(
  "sample_scene|:|objects loaded"
  "world_empty|: >World.obj|Error: World.obj: vertex count is cut short at byte 0: it needs 4 bytes, the file has 0 left"
  "world_negative_vertex_count|world_file world -1|Error: World.obj: vertex count at byte 0 is negative (-1)"
  "world_index_count_overflows|world_file world 3 0x2aaaaaab|Error: World.obj: triangle count at byte 40 is too large (715827883 triangles"
  "world_texture_vertex_bytes_overflow|world_file world 3 1 0xffffffff|Error: World.obj: texture-vertex section is cut short at byte 60: it needs 34359738360 bytes"
  "world_index_equal_to_vertex_count|world_file world 3 1 0 3|names vertex 3, but there are only 3 vertices"
  "world_huge_vertex_count_tiny_file|world_file le32 0x7fffffff 0 0|Error: World.obj: vertex section is cut short at byte 4: it needs 25769803764 bytes, the file has 8 left"
  "world_is_a_folder|rm World.obj && mkdir World.obj|Error: World.obj: cannot be read: it is not a regular file (a folder)"
  "tex_not_a_bmp|echo 'P3 1 1 255 0 0 0' >tex2.bmp|Failed to load image"
  "tex_cut_short|head -c 100000 $data/tex2.bmp >tex2.bmp|Failed to load image"
  "tex_one_by_one|tex bmp 1 1 24 0 0 < <(printf '\\x10\\x80\\xf0\\x00')|image loaded"
  "tex_palette|tex bmp 4 2 8 0 4 < <(printf '\\x00\\x01\\x02\\x03\\x03\\x02\\x01\\x00')|image loaded"
  "tex_32_bit|tex bmp 2 2 32 0 0 < <(repeat 16 7f)|image loaded"
  "tex_wider_than_1024|tex bmp 1100 2 24 0 0 < <(repeat 6600 40)|image loaded"
  "tex_run_length_coded|tex bmp 4 2 8 1 4 < <(printf '\\x04\\x01\\x00\\x00\\x04\\x02\\x00\\x01')|image loaded"
  "tex_header_claims_855_million_rows|tex bmp 3 0x33000005 8 0 4 < <(repeat 20 01)|Failed to load image"
  "shader_missing_vertex|rm vshader.sh|Failed to open file vshader.sh"
  "shader_missing_light_pass|rm emptyshader.sh|Failed to open file emptyshader.sh"
  "shader_missing_scene_pass|rm shader.sh|Failed to open file shader.sh"
  "shader_empty_vertex|: >vshader.sh|Failed to load shaders"
  "shader_empty_scene_pass|: >shader.sh|Failed to load shaders"
  "shader_with_nul_byte|with_nul >shader.sh|Failed to load shaders"
  "shader_does_not_compile|echo 'void main() { this is not glsl; }' >shader.sh|Failed to load shaders"
  "shader_does_not_link|echo 'vec4 Colour() { return vec4(1.0); }' >shader.sh|Link Error"
  "shader_lacks_uniforms|echo 'void main() { gl_FragColor = vec4(1.0); }' >shader.sh|caaa ERROR!!!!!!!"
  "debug_log_is_a_folder|mkdir debug.txt|Error: cannot create debug.txt: shader logs are not kept"
)

# The sample scene's peak memory is what the others are held to; it runs
# first, also when VANTREL_CASE picks another case.
always_run=(sample_scene)
baseline_kb=""
after_case() {
  if [[ "$1" == sample_scene ]]; then
    baseline_kb=$peak_kb
  elif ((peak_kb > baseline_kb + 64 * 1024)); then
    why="peak memory ${peak_kb} kB, the sample scene needs ${baseline_kb} kB"
    return 1
  fi
}

run_scene_cases bad-input
