#!/usr/bin/env bash
# vantrel-thumbnail run as GNOME's file manager runs a thumbnailer: inside
# bubblewrap, with the system folders read-only, every namespace unshared
# (no network), no $HOME (so no ~/.cache), no /dev/dri, a private /tmp that
# holds only the file, under the name /tmp/gnome-desktop-file-to-thumbnail.EXT
# (a glTF's .bin or an OBJ's .mtl is not there), and the thumbnail written
# beside it. No display either: the picture is drawn through EGL.
#
# For a PLY, a binary STL and a GLB with its texture embedded, the PNG is the
# size asked for and shows the model in its looks (the pixels it has when
# drawn without the ground, outside the sandbox) with its shadow on the
# ground beside it.
# A file that crashes the importer and one that makes it wait for ever end
# with a non-zero status within the time limit, and leave nothing behind.
#
# The programs are the build's, or those VANTREL_THUMBNAIL, VANTREL_MODEL_BIN
# (else vantrel-model beside VANTREL_BIN), VANTREL_CONVERT_BIN and
# VANTREL_MODEL_TEST name (the installed package's).
# Skipped (status 77) where bubblewrap cannot make a sandbox, as in a chroot.
set -euo pipefail
src=${VANTREL_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
build=${VANTREL_BINARY_DIR:-$src/build}
thumbnail=${VANTREL_THUMBNAIL:-$build/tools/thumbnail/vantrel-thumbnail}
viewer=${VANTREL_MODEL_BIN:-$(dirname "${VANTREL_BIN:-$build/vantrel}")/vantrel-model}
convert=${VANTREL_CONVERT_BIN:-$build/tools/convert/vantrel-convert}
measure=${VANTREL_MODEL_TEST:-$build/tests/vantrel-model-test}
# The models are made by tests/support/make-models.pl, or the copy beside
# this script (the installed package's check copies it and checks.sh).
make_models=$src/tests/support/make-models.pl
[[ -f "$make_models" ]] || make_models=$(dirname "${BASH_SOURCE[0]}")/make-models.pl
# fail_case, from scripts/lib/checks.sh or the copy beside this script.
if [[ -f "$src/scripts/lib/checks.sh" ]]; then
  source "$src/scripts/lib/checks.sh"
else
  source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
fi
# The thumbnailer's own limit (kThumbnailSeconds), with room for a loaded machine.
limit=10
grace=5
size=256

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v bwrap >/dev/null || { echo "SKIP: bubblewrap is not installed"; exit 77; }
if ! bwrap --ro-bind / / --proc /proc --dev /dev --unshare-all --die-with-parent true 2>"$work/bwrap.err"; then
  echo "SKIP: bubblewrap cannot make a sandbox here: $(head -n1 "$work/bwrap.err")"
  exit 77
fi

# The three programs sit side by side in one folder of the sandbox, as
# installed: where the build put them may be below /tmp, which the sandbox
# replaces.
inside=/opt/vantrel/bin

# sandboxed OUTDIR FILE.EXT: the thumbnailer on FILE as GNOME runs it; OUTDIR
# is the sandbox's /tmp. Prints the seconds it took; returns its status.
sandboxed() {
  local out=$1 input=$2 ext=${2##*.} start status=0 system=()
  # /usr, /etc and the top-level links into /usr (/lib, /bin...) read-only.
  for dir in /usr /etc /lib /lib32 /lib64 /libx32 /bin /sbin; do
    if [[ -L $dir ]]; then
      system+=(--symlink "$(readlink "$dir")" "$dir")
    elif [[ -d $dir ]]; then
      system+=(--ro-bind "$dir" "$dir")
    fi
  done
  cp "$input" "$out/gnome-desktop-file-to-thumbnail.$ext"
  start=$(date +%s%N)
  env -i PATH=/usr/bin:/bin LANG=C.UTF-8 bwrap "${system[@]}" \
    --ro-bind "$thumbnail" "$inside/vantrel-thumbnail" \
    --ro-bind "$viewer" "$inside/vantrel-model" \
    --ro-bind "$convert" "$inside/vantrel-convert" \
    --proc /proc --dev /dev --bind "$out" /tmp --chdir / \
    --unshare-all --die-with-parent --new-session \
    "$inside/vantrel-thumbnail" -s "$size" "/tmp/gnome-desktop-file-to-thumbnail.$ext" /tmp/gnome-desktop-thumbnailer.png \
    2>"$out.err" || status=$?
  echo $((($(date +%s%N) - start) / 1000000))
  return $status
}

# left_in OUTDIR: what the run left in its /tmp besides the input.
left_in() { ls -A "$1" | grep -v '^gnome-desktop-file-to-thumbnail\.' | grep -v '^gnome-desktop-thumbnailer\.png$' || true; }

# alone MODEL PNG: the model drawn in its looks without the ground, outside
# the sandbox: its pixels are those of the model.
alone() {
  local scene=$work/alone-$(basename "$1")
  mkdir -p "$scene"
  "$convert" --materials "$scene/tex2.bmp" "$1" "$scene/World.obj" >/dev/null
  SDL_VIDEODRIVER=offscreen "$viewer" --model "$scene" --size "${size}x$size" --no-ground --screenshot "$2"
}

# ---- models that give a thumbnail ----
perl "$make_models" ply 1 2 1 "$work/box.ply"
perl "$make_models" stl 2 1 1 "$work/box.stl"
perl "$make_models" glb 1 1 2 "$work/box.glb"
for model in box.ply box.stl box.glb; do
  out=$work/out-$model
  mkdir "$out"
  if ! took=$(sandboxed "$out" "$work/$model"); then
    fail_case "$model: exit status non-zero in the sandbox: $(cat "$out.err")"
    continue
  fi
  png=$out/gnome-desktop-thumbnailer.png
  alone "$work/$model" "$work/$model-alone.png"
  read -r width height model_pixels shown shadow < <("$measure" shadow "$png" "$work/$model-alone.png") ||
    { fail_case "$model: the thumbnail cannot be measured"; continue; }
  [[ "$width x $height" == "$size x $size" ]] || fail_case "$model: the thumbnail is $width x $height, not $size x $size"
  # The model fills a fair part of the picture, and the thumbnail shows it.
  ((model_pixels * 20 > size * size)) || fail_case "$model: only $model_pixels model pixels"
  ((shown * 10 >= model_pixels * 9)) || fail_case "$model: the thumbnail shows $shown of the model's $model_pixels pixels"
  ((shadow * 50 > model_pixels)) || fail_case "$model: $shadow shadowed ground pixels beside $model_pixels of the model"
  [[ -z "$(left_in "$out")" ]] || fail_case "$model: left behind in /tmp: $(left_in "$out")"
  echo "ok: $model: ${width}x$height in $took ms, $model_pixels model pixels, $shadow in shadow beside it"
done

# ---- files that give none: exit non-zero within the limit, leave nothing ----
# 54 bytes of a PLY header cut short that crash the PLY reader, a PLY header
# that never ends (the reader waits for more), and a glTF whose .bin is not
# in the sandbox.
printf 'ply\nformat ascii 1.0\nelement ve\0\0\0\0\0\0\0\0\0\0\0[\0\0\0\xff\xff\xff\xff\xffrte' >"$work/crash.ply"
printf 'ply\nformat ascii 1.0\n' >"$work/endless.ply"
printf '{"asset":{"version":"2.0"},"buffers":[{"uri":"box.bin","byteLength":288}]}' >"$work/alone.gltf"
for model in crash.ply endless.ply; do
  out=$work/out-$model
  mkdir "$out"
  status=0
  took=$(sandboxed "$out" "$work/$model") || status=$?
  ((status != 0)) || fail_case "$model: exit status 0"
  ((took < (limit + grace) * 1000)) || fail_case "$model: took $took ms, past its $limit s limit"
  [[ ! -e "$out/gnome-desktop-thumbnailer.png" ]] || fail_case "$model: a thumbnail was written"
  [[ -z "$(left_in "$out")" ]] || fail_case "$model: left behind in /tmp: $(left_in "$out")"
  grep -q "^vantrel-thumbnail: /tmp/gnome-desktop-file-to-thumbnail.ply: " "$out.err" ||
    fail_case "$model: no line naming the file: $(cat "$out.err")"
  echo "ok: $model: status $status after $took ms, nothing left: $(tail -n1 "$out.err")"
done
out=$work/out-alone.gltf
mkdir "$out"
status=0
took=$(sandboxed "$out" "$work/alone.gltf") || status=$?
# Its companion is missing: a thumbnail in its materials' colours, or a quick refusal.
if ((status == 0)); then
  "$measure" box "$out/gnome-desktop-thumbnailer.png" >/dev/null || fail_case "alone.gltf: the thumbnail shows no model"
else
  ((took < 3000)) || fail_case "alone.gltf: refused after $took ms, not at once"
  [[ ! -e "$out/gnome-desktop-thumbnailer.png" ]] || fail_case "alone.gltf: refused, yet a thumbnail was written"
fi
[[ -z "$(left_in "$out")" ]] || fail_case "alone.gltf: left behind in /tmp: $(left_in "$out")"
echo "ok: alone.gltf (its .bin missing): status $status after $took ms"

((failures == 0)) || { echo "FAIL: $failures thumbnail checks" >&2; exit 1; }
