#!/usr/bin/env bash
# vantrel-convert against hostile files, one table, run as a user would: real
# FIFOs, symbolic links, device nodes and `ulimit -v`. Each case sets up its
# files in a fresh folder, runs the converter (under `timeout`, so a blocked
# run fails the case instead of hanging the suite) and checks the exit
# status, a line of stderr, and what is left in the folder. No display is
# needed; run by hand, it takes the converter from build/ (or from
# VANTREL_BINARY_DIR, or VANTREL_CONVERT_BIN).
set -euo pipefail
: "${VANTREL_SOURCE_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
: "${VANTREL_BINARY_DIR:=$VANTREL_SOURCE_DIR/build}"
source "$VANTREL_SOURCE_DIR/scripts/lib/checks.sh"
convert=${VANTREL_CONVERT_BIN:-$VANTREL_BINARY_DIR/tools/convert/vantrel-convert}
if [[ ! -x $convert ]]; then
  echo "no converter at $convert: build first (make build), or set VANTREL_BINARY_DIR" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- model files ----

tri_obj() { printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n'; }

# The three corners of tri_obj as a glTF buffer, base64.
tri_base64=AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA

# gltf URI [NODES] [SCENE_NODES]: one triangle mesh whose buffer is URI.
gltf() {
  local uri=$1 nodes=${2:-'{"mesh":0}'} roots=${3:-0}
  printf '{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[%s]}],"nodes":[%s],' "$roots" "$nodes"
  printf '"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],'
  printf '"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],'
  printf '"bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36,"uri":"%s"}]}' "$uri"
}

# A chain of N nodes, each the child of the one before, the last with the mesh.
deep_gltf() {
  local nodes
  nodes=$(awk -v n="$1" 'BEGIN { for (i = 0; i < n - 1; i++) printf "{\"children\":[%d]},", i + 1; printf "{\"mesh\":0}" }')
  gltf "data:application/octet-stream;base64,$tri_base64" "$nodes"
}

# One mesh of 3000 vertices under N nodes: N times 3000 vertices when flattened.
instanced_gltf() {
  local n=$1
  awk -v n="$n" 'BEGIN {
    printf "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"children\":["
    for (i = 1; i <= n; i++) printf "%s%d", (i > 1 ? "," : ""), i
    printf "]}"
    for (i = 1; i <= n; i++) printf ",{\"mesh\":0}"
    printf "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
    printf "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3000,\"type\":\"VEC3\"}],"
    printf "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36000}],\"buffers\":[{\"byteLength\":36000,\"uri\":\"zeros.bin\"}]}"
  }'
  head -c 36000 /dev/zero >zeros.bin
}

# An OBJ polygon of N corners around a circle.
polygon_obj() {
  awk -v n="$1" 'BEGIN {
    for (i = 0; i < n; i++) printf "v %f %f 0\n", cos(6.2831853 * i / n), sin(6.2831853 * i / n)
    printf "f"; for (i = 1; i <= n; i++) printf " %d", i; printf "\n"
  }'
}

# 54 bytes of a PLY header cut short that crash the PLY reader (found by
# the import fuzzer).
crashing_ply() { printf 'ply\nformat ascii 1.0\nelement ve\0\0\0\0\0\0\0\0\0\0\0[\0\0\0\xff\xff\xff\xff\xffrte'; }

# u32 OFFSET VALUE FILE: a little-endian 32-bit value written into FILE at OFFSET.
u32() {
  printf "\\x$(printf %02x $(($2 & 255)))\\x$(printf %02x $(($2 >> 8 & 255)))\\x$(printf %02x $(($2 >> 16 & 255)))\\x$(printf %02x $(($2 >> 24)))" |
    dd of="$3" bs=1 seek="$1" conv=notrunc status=none
}

# A sparse 2 GiB world file: 178956967 vertices, 1 triangle and 1 texture
# vertex, whose sections end exactly at its end; all but its counts are holes.
sparse_world_2g() {
  truncate -s 2G "$1"
  u32 0 178956967 "$1"
  u32 2147483608 1 "$1"
  u32 2147483624 1 "$1"
}

# A strip PLY of the three corners and one strip, with HEADER lines before
# the strips and LIST as the strip's line (each file under 200 bytes).
strip_ply() {
  printf 'ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n%belement tristrips 1\n' "$1"
  printf 'property list int int vertex_indices\nend_header\n0\n1\n2\n%b' "$2"
}

# An 18-byte TGA header: true colour, W x H pixels, no pixels at all.
tga_header() {
  printf '\0\0\2\0\0\0\0\0\0\0\0\0'
  printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8)))"
  printf "\\x$(printf %02x $(($2 & 255)))\\x$(printf %02x $(($2 >> 8)))\\x18\\0"
}

# A 1 x 1 TGA of one red pixel.
red_tga() { tga_header 1 1; printf '\0\0\377'; }

# An OBJ triangle whose material is green (Kd) with the texture map_Kd $1.
textured_obj() {
  printf 'newmtl c\nKd 0 1 0\nmap_Kd %s\n' "$1" >m.mtl
  printf 'mtllib m.mtl\nusemtl c\n'
  tri_obj
}

# ---- checks after a run, in the case's folder ----

no_output() { [[ ! -e World.obj && ! -L World.obj ]]; }
no_temp() { ! ls -A | grep -q '^\.vantrel-'; }
world_has() { "$convert" --info World.obj | grep -qF "$1"; }
still_fifo() { [[ -p "$1" ]]; }
printed() { grep -qF "$1" ../out.txt; }

# ---- the table ----

# name | setup | arguments | exit status | a line of stderr (fixed string, "" for none) | check afterwards
cases=(
  # 2: crashes, hangs and overruns of the importer end in one line each
  "ply_negative_index|printf 'ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 -7\n' >m.ply|m.ply World.obj|1|m.ply: cannot read the model: face 0 names vertex -7 of 3|no_output"
  "ply_crashing_the_reader|crashing_ply >m.ply|m.ply World.obj|1|m.ply: the importer crashed (signal 11, Segmentation fault)|no_output"
  "ply_without_end_header|printf 'ply\nformat ascii 1.0\n' >m.ply|--max-seconds 2 m.ply World.obj|1|m.ply: the importer ran out of time after 2 s|no_output"
  "obj_polygon_80000_corners|polygon_obj 80000 >m.obj|--max-seconds 20 m.obj World.obj|1|m.obj: cannot read the model: Validation failed|no_output"
  "gltf_200000_levels_deep|deep_gltf 200000 >m.gltf|m.gltf World.obj|1|m.gltf: the importer ran out of stack (64 MiB): the model is nested too deeply|no_output"
  "gltf_20000_levels_deep|deep_gltf 20000 >m.gltf|m.gltf World.obj|0||world_has 'triangles: 1'"
  "gltf_70000_instances|instanced_gltf 70000 >m.gltf|--max-memory 500M m.gltf World.obj|1|m.gltf: the importer needed more than 500 MiB of memory|no_output"
  "import_under_ulimit|instanced_gltf 70000 >m.gltf; ulimit -v 600000|m.gltf World.obj|1|m.gltf: the importer needed more than|no_output"
  # Only a header is read by the converter itself: a 2 GiB world file is
  # named as one under a limit far below its size (it was read whole, in the
  # converter's own process, to tell)
  "world_file_2_gib_sparse|sparse_world_2g m.obj; ulimit -v 1000000|m.obj World.obj|1|m.obj: is already a world file for the viewer, not a model|no_output"
  # The converter's own PLY readers: counts that are no counts end at once
  # (they ran to the time limit, or cast NaN and infinity to integers)
  "strip_ply_empty_records_4_billion|strip_ply 'element nothing 4000000000\\n' '3 0 1 2\\n' >m.ply|--max-seconds 5 m.ply World.obj|1|m.ply: cannot read the model: element \"nothing\" claims 4000000000 records, more than the file holds|no_output"
  "strip_ply_count_minus_1|strip_ply 'element nothing -1\\n' '3 0 1 2\\n' >m.ply|--max-seconds 5 m.ply World.obj|1|m.ply: cannot read the model: a PLY element line without a count|no_output"
  "strip_ply_nan_list_length|strip_ply '' 'nan 0 1 2\\n' >m.ply|--max-seconds 5 m.ply World.obj|1|m.ply: cannot read the model: a list length is missing, not a count, or longer than the file|no_output"
  "strip_ply_infinite_index|strip_ply '' '3 0 1 inf\\n' >m.ply|--max-seconds 5 m.ply World.obj|1|m.ply: cannot read the model: a vertex index out of range (inf)|no_output"
  # 3: the importer opens only regular files in the model's folder and below
  "gltf_buffer_outside_folder|mkdir -p a/b; echo SECRET-SECRET-SECRET-SECRET-SECRET-0 >secret.txt; gltf ../../secret.txt >a/b/m.gltf|a/b/m.gltf World.obj|1|a/b/m.gltf: refused to open \"a/b/../../secret.txt\": it lies outside the model's folder|no_output"
  "gltf_buffer_absolute|echo SECRET-SECRET-SECRET-SECRET-SECRET-0 >/tmp/vantrel-secret-\$\$; mkdir a; gltf /tmp/vantrel-secret-\$\$ >a/m.gltf|a/m.gltf World.obj|1|a/m.gltf: cannot read the model: GLTF: could not open referenced file \"/tmp/vantrel-secret-|no_output"
  "gltf_buffer_symlink_outside|mkdir a; echo SECRET-SECRET-SECRET-SECRET-SECRET-0 >secret.txt; ln -s ../secret.txt a/m.bin; gltf m.bin >a/m.gltf|a/m.gltf World.obj|1|a/m.gltf: refused to open \"a/m.bin\": it lies outside the model's folder|no_output"
  "gltf_buffer_fifo|mkfifo m.bin; gltf m.bin >m.gltf|m.gltf World.obj|1|m.gltf: refused to open \"m.bin\": it is a FIFO, not a regular file|no_output"
  "obj_material_fifo|mkfifo m.mtl; { echo mtllib m.mtl; tri_obj; } >m.obj|m.obj World.obj|0|m.obj: refused to open \"m.mtl\": it is a FIFO, not a regular file|world_has 'triangles: 1'"
  "gltf_buffer_inside_subfolder|mkdir bin; base64 -d <<<\$tri_base64 >bin/m.bin; gltf bin/../bin/m.bin >m.gltf|m.gltf World.obj|0||world_has 'triangles: 1'"
  # 4: outputs
  "output_fifo|tri_obj >m.obj; mkfifo World.obj|m.obj World.obj|1|World.obj: is a FIFO, not a regular file|still_fifo World.obj"
  "output_dev_null|tri_obj >m.obj|m.obj /dev/null|1|/dev/null: is a character device, not a regular file|[[ -c /dev/null ]]"
  "output_symlink_to_file|tri_obj >m.obj; echo old >target.obj; ln -s target.obj World.obj|m.obj World.obj|0|World.obj: is a symbolic link; writing the file it points to|[[ -L World.obj ]] && world_has 'triangles: 1'"
  "output_symlink_dangling|tri_obj >m.obj; ln -s nowhere/x.obj World.obj|m.obj World.obj|1|World.obj: is a symbolic link to nothing that exists|[[ ! -e nowhere ]]"
  "output_symlink_to_fifo|tri_obj >m.obj; mkfifo f; ln -s f World.obj|m.obj World.obj|1|World.obj (a symbolic link): is a FIFO, not a regular file|still_fifo f"
  "output_keeps_mode_0600|tri_obj >m.obj; echo old >World.obj; chmod 600 World.obj|m.obj World.obj|0||[[ \$(stat -c %a World.obj) == 600 ]]"
  "output_name_255_bytes|tri_obj >m.obj|m.obj $(printf 'w%.0s' {1..251}).obj|0||[[ -s $(printf 'w%.0s' {1..251}).obj ]]"
  # 5: FIFOs as inputs do not block
  "model_fifo|mkfifo m.obj|m.obj World.obj|1|m.obj: is a FIFO, not a regular file|no_output"
  "image_fifo|mkfifo p.png|--texture p.png tex2.bmp|1|p.png: is a FIFO, not a regular file|[[ ! -e tex2.bmp ]]"
  "info_fifo|mkfifo World.obj|--info World.obj|1|World.obj: is a FIFO, not a regular file|still_fifo World.obj"
  # 6 and 9: memory and messages
  "info_dev_zero|:|--info /dev/zero|1|/dev/zero: is a character device, not a regular file|:"
  "info_100_gb_sparse|truncate -s 100G big.obj; ulimit -v 1000000|--info big.obj|1|big.obj: cannot be read: its 107374182400 bytes do not fit in memory|:"
  "fit_extent_beyond_floats|printf 'v -3e38 -3e38 -3e38\nv 3e38 -3e38 -3e38\nv 0 3e38 3e38\nf 1 2 3\n' >m.obj|--fit m.obj World.obj|0||world_has 'bounding box: min (-485.057, -250, 163.773) max (-311.17, -94.4365, 305.057)'"
  "scale_too_small|tri_obj >m.obj|--scale 1e-45 m.obj World.obj|2|--scale: \"1e-45\" is too close to 0 for a 32-bit float|no_output"
  "scale_too_large|tri_obj >m.obj|--scale 1e39 m.obj World.obj|2|--scale: \"1e39\" is too large for a 32-bit float|no_output"
  # --flat: the texture is an output like the world file, and the colour's
  # texture is a file reference like any other
  "flat_texture_fifo|tri_obj >m.obj; mkfifo tex2.bmp|--flat tex2.bmp m.obj World.obj|1|tex2.bmp: is a FIFO, not a regular file|no_output && still_fifo tex2.bmp"
  "flat_texture_symlink_to_dev_null|tri_obj >m.obj; ln -s /dev/null tex2.bmp|--flat tex2.bmp m.obj World.obj|1|tex2.bmp (a symbolic link): is a character device, not a regular file|no_output"
  "flat_texture_named_png|tri_obj >m.obj|--flat tex2.png m.obj World.obj|1|tex2.png: the output is the viewer's 24-bit BMP texture, not \".png\"|no_output && [[ ! -e tex2.png ]]"
  "flat_texture_is_world_file|tri_obj >m.obj|--flat World.obj m.obj World.obj|1|World.obj: the output is the viewer's 24-bit BMP texture, not \".obj\"|no_output"
  "flat_texture_keeps_mode_0600|tri_obj >m.obj; echo old >tex2.bmp; chmod 600 tex2.bmp|--flat tex2.bmp m.obj World.obj|0||[[ \$(stat -c %a tex2.bmp) == 600 ]] && [[ \$(head -c 2 tex2.bmp) == BM ]]"
  "colour_texture_inside_folder|red_tga >t.tga; textured_obj t.tga >m.obj|--flat tex2.bmp m.obj World.obj|0||printed 'colour: 255 0 0 (the model'"
  "colour_texture_outside_folder|mkdir a; red_tga >secret.tga; (cd a && textured_obj ../secret.tga >m.obj)|--flat tex2.bmp a/m.obj World.obj|0|a/m.obj: refused to open \"a/../secret.tga\": it lies outside the model's folder|printed 'colour: 0 255 0 (the model'"
  "colour_texture_absolute|red_tga >/tmp/vantrel-secret-\$\$.tga; textured_obj /tmp/vantrel-secret-\$\$.tga >m.obj|--flat tex2.bmp m.obj World.obj|0|m.obj: refused to open \"/tmp/vantrel-secret-|printed 'colour: 0 255 0 (the model'"
  "colour_texture_symlink_outside|mkdir a; red_tga >secret.tga; ln -s ../secret.tga a/t.tga; (cd a && textured_obj t.tga >m.obj)|--flat tex2.bmp a/m.obj World.obj|0|a/m.obj: refused to open \"a/t.tga\": it lies outside the model's folder|printed 'colour: 0 255 0 (the model'"
  "colour_texture_fifo|mkfifo t.tga; textured_obj t.tga >m.obj|--flat tex2.bmp m.obj World.obj|0|m.obj: refused to open \"t.tga\": it is a FIFO, not a regular file|printed 'colour: 0 255 0 (the model'"
  "colour_texture_claims_16000_square|tga_header 16000 16000 >t.tga; textured_obj t.tga >m.obj|--flat tex2.bmp m.obj World.obj|0||printed 'colour: 0 255 0 (the model'"
  "strip_ply_index_out_of_range|printf 'ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement tristrips 1\nproperty list int int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 9\n' >m.ply|m.ply World.obj|1|m.ply: cannot read the model: vertex index 9 of 3 vertices|no_output"
  # 8: garbage does not pass as success
  "tga_header_26000_square|tga_header 26000 26000 >p.tga|--texture p.tga tex2.bmp|1|p.tga: the image claims 26000 x 26000 pixels; at most 16384 a side are read|[[ ! -e tex2.bmp ]]"
  "tga_header_16000_square|tga_header 16000 16000 >p.tga|--texture p.tga tex2.bmp|1|p.tga: the image is cut short: its header claims 16000 x 16000 pixels, but the file has only 18 bytes|[[ ! -e tex2.bmp ]]"
  "random_bytes_as_ase|head -c 2048 /dev/urandom >m.ase|m.ase World.obj|1|m.ase: |no_output"
)

# AddressSanitizer reserves terabytes of address space at start: a binary
# built with it cannot run under `ulimit -v` at all. Its operator new reports
# running out of memory and exits instead of throwing, so the memory limit's
# line is not what it says either.
sanitized=0
! grep -q __asan_init "$convert" || sanitized=1

run_case() {
  local name=$1 setup=$2 args=$3 want_status=$4 want_line=$5 check=$6
  local dir="$work/$name"
  if ((sanitized)) && [[ $setup == *"ulimit -v"* || $args == *--max-memory* ]]; then
    echo "skip $name: not with the sanitizer's own memory handling"
    return
  fi
  mkdir "$dir"
  (
    cd "$dir"
    eval "$setup"
    status=0
    # shellcheck disable=SC2086  # the arguments are words
    timeout 60 "$convert" $args >out.txt 2>err.txt || status=$?
    mv out.txt err.txt ..
    echo "$status" >../status
    eval "$check" || exit 3
    no_temp || exit 4
  ) && check_status=0 || check_status=$?
  local status err lines
  status=$(cat "$work/status")
  err=$(cat "$work/err.txt")
  lines=$(grep -c '' "$work/err.txt" || true)
  [[ $status == "$want_status" ]] || fail_case "$name: exit status $status, wanted $want_status; stderr: $err"
  if [[ -n $want_line ]]; then
    grep -qF -- "vantrel-convert: $want_line" "$work/err.txt" || fail_case "$name: stderr lacks \"$want_line\": $err"
  elif [[ $want_status == 0 ]]; then
    [[ -z $err ]] || fail_case "$name: unexpected stderr: $err"
  fi
  # One line for a failure (notes about refused files come before it).
  ((want_status == 0 || lines >= 1)) || fail_case "$name: no message"
  [[ $check_status != 3 ]] || fail_case "$name: the check after the run failed: $check"
  [[ $check_status != 4 ]] || fail_case "$name: a temporary file was left behind"
  [[ $check_status == 0 || $check_status == 3 || $check_status == 4 ]] || fail_case "$name: setup failed ($check_status)"
  [[ ! -f $dir/World.obj || -p $dir/World.obj ]] || ! grep -q SECRET "$dir/World.obj" || fail_case "$name: World.obj holds the secret file's bytes"
  echo "ok $name: $status ${err%%$'\n'*}"
}

for row in "${cases[@]}"; do
  IFS='|' read -r name setup args want_status want_line check <<<"$row"
  case_wanted "$name" || continue
  run_case "$name" "$setup" "$args" "$want_status" "$want_line" "$check"
done
rm -f /tmp/vantrel-secret-$$ /tmp/vantrel-secret-$$.tga
case_filter_used

if ((failures)); then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "all cases passed"
