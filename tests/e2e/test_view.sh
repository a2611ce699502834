#!/usr/bin/env bash
# vantrel-view run as a user runs it.
#
# First the refusals, which need no viewer: wrong command lines, screenshot
# files that cannot be written, no display, and models or folders that
# cannot be used are refused with one line, before anything is converted.
#
# Then the runs of the viewer's model mode (vantrel --model FOLDER):
# screenshots drawn headless (no display,
# no Xvfb on the PATH, a stale DISPLAY) at the asked size; the pictures: a
# Z-up model stands with --up z, the front of a glTF model faces the camera,
# the model shows in its own colour with its shadow on a ground that
# --no-ground leaves out; the scene cache; the window run in the user's
# working folder, where its screenshot key saves; and, in an installed and
# relocated tree, the fallback to a private Xvfb when no headless OpenGL is
# to be had, the Xvfb stopped however vantrel-view ends.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
background=""
cleanup() {
  [[ -n "$background" ]] && kill -9 "$background" 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CACHE_HOME=$work/cache
cd "$work"

# A red box as a Wavefront OBJ with its material: W x H x D.
obj_box() {
  local name=$1 w=$2 h=$3 d=$4
  printf 'newmtl red\nKd 0.8 0.1 0.1\n' >"$name.mtl"
  {
    echo "mtllib $name.mtl"
    for i in 0 1 2 3 4 5 6 7; do
      echo "v $(( (i & 1) * w )) $(( (i >> 1 & 1) * h )) $(( (i >> 2 & 1) * d ))"
    done
    echo "usemtl red"
    echo "f 1 3 4 2"; echo "f 5 6 8 7"; echo "f 1 2 6 5"; echo "f 3 7 8 4"; echo "f 1 5 7 3"; echo "f 2 4 8 6"
  } >"$name.obj"
}

# ================= Refused before anything is converted =================

obj_box zup 1 1 4
mkdir textobj notex afolder afolder/zup.png
cp zup.obj textobj/World.obj
cp "$VANTREL_SOURCE_DIR"/data/tex2.bmp textobj/
cp "$VANTREL_SOURCE_DIR"/data/World.obj notex/
mkfifo fifo.obj fifo.png
[[ ! -e /tmp/.X11-unix/X97 ]] || fail "something listens on display :97, which this test takes for a stale one"

# expect_refusal NAME STATUS TEXT ENV... -- ARGS...: vantrel-view ends with
# STATUS and exactly one line on standard error holding TEXT, and made no
# scene folder (neither the cache nor --keep's).
expect_refusal() {
  local name=$1 want=$2 text=$3 status=0
  shift 3
  local env=()
  while [[ $1 != -- ]]; do env+=("$1"); shift; done
  shift
  rm -rf kept cache
  env "${env[@]}" timeout 60 "$view" --keep kept "$@" >out.txt 2>err.txt || status=$?
  [[ $status -eq $want ]] || fail "$name: status $status, not $want: $(cat err.txt)"
  [[ $(wc -l <err.txt) -eq 1 ]] || fail "$name: not one line: $(cat err.txt)"
  grep -qF -- "$text" err.txt || fail "$name: '$(cat err.txt)' does not say '$text'"
  [[ ! -s out.txt ]] || fail "$name: wrote to standard output: $(cat out.txt)"
  [[ ! -e kept && ! -e cache ]] || fail "$name: a scene folder was made before the refusal"
}

nodisplay=(-u DISPLAY -u WAYLAND_DISPLAY)
while IFS='|' read -r name status text env args; do
  # shellcheck disable=SC2086 # words on purpose: the table's fields hold no spaces in a word
  expect_refusal "$name" "$status" "$text" $env -- $args
done <<'CASES'
no-turn is gone|2|unknown option --no-turn||--no-turn --screenshot x.png zup.obj
size zero|2|--size: "0x10" is not WxH||--size 0x10 --screenshot x.png zup.obj
size without height|2|--size: "10x" is not WxH||--size 10x --screenshot x.png zup.obj
size not numbers|2|--size: "abc" is not WxH||--size abc --screenshot x.png zup.obj
size too large|2|--size: "100000x100" is not WxH||--size 100000x100 --screenshot x.png zup.obj
size one past the largest|2|--size: "16385x10" is not WxH||--size 16385x10 --screenshot x.png zup.obj
size needs a value|2|--size needs a value||zup.obj --size
screenshot folder missing|1|nofolder/x.png: cannot be written: the folder nofolder: No such file or directory||--screenshot nofolder/x.png zup.obj
screenshot a folder|1|afolder/zup.png: is a folder||--screenshot afolder zup.obj
screenshot a FIFO|1|fifo.png: is a FIFO||--screenshot fifo.png zup.obj
screenshot a device|1|/dev/full: is a device||--screenshot /dev/full zup.obj
no display for a window|1|no display (neither DISPLAY nor WAYLAND_DISPLAY is set)|-u DISPLAY -u WAYLAND_DISPLAY|zup.obj
model missing|1|missing.glb: No such file or directory||--screenshot x.png missing.glb
model a FIFO|1|fifo.obj: is not a regular file||--screenshot x.png fifo.obj
-- ends the options|1|--zup.obj: No such file or directory||--screenshot x.png -- --zup.obj
folder with a text OBJ|1|textobj/World.obj: is a text Wavefront OBJ model||--screenshot x.png textobj
folder without tex2.bmp|1|notex/tex2.bmp: No such file or directory||--screenshot x.png notex
cache limit not a size|2|--cache-max: "12Q" is not a size||--cache-max 12Q --screenshot x.png zup.obj
cache limit too large|2|--cache-max: "99999999999T" is not a size||--cache-max 99999999999T --screenshot x.png zup.obj
cache limit from the environment|2|VANTREL_CACHE_MAX: "lots" is not a size|VANTREL_CACHE_MAX=lots|--screenshot x.png zup.obj
clear-cache with a model|2|--clear-cache takes no model||--clear-cache zup.obj
CASES
[[ ! -e x.png ]] || fail "a refused run left x.png behind"

# A folder that cannot be written in, even by root: a read-only file system.
mkdir readonly
if [[ $(id -u) -ne 0 ]]; then
  chmod a-w readonly
  expect_refusal "screenshot in a read-only folder" 1 "readonly/x.png: cannot be written: the folder readonly: Permission denied" \
    -- --screenshot readonly/x.png zup.obj
elif ! unshare -m true 2>/dev/null; then
  # Inside a container that allows no mount namespace of its own (the fresh
  # root of make test-fresh), root has no folder it cannot write in.
  echo "not checked here: a screenshot in a read-only folder (no mount namespace for root)"
else
  status=0
  unshare -m sh -c 'mount -t tmpfs -o ro none readonly && exec "$@"' sh \
    "$view" --keep kept --screenshot readonly/x.png zup.obj >out.txt 2>err.txt || status=$?
  [[ $status -eq 1 && $(wc -l <err.txt) -eq 1 ]] && grep -qF "readonly/x.png: cannot be written: the folder readonly: Read-only file system" err.txt ||
    fail "screenshot in a read-only folder: status $status: $(cat err.txt)"
  [[ ! -e kept && ! -e cache ]] || fail "screenshot in a read-only folder: a scene folder was made"
fi

# ================= The viewer's model mode =================
# Every case from here on runs the viewer's model mode.

# png_size FILE: "WxH" of a PNG, read back by netpbm's decoder.
png_size() { pngtopnm "$1" | pnmfile | awk '{print $4 "x" $6}'; }

# Picture statistics from a PNG, as "key=value" words:
#   red      pixels in the model's red (red well above green and blue)
#   redw/redh  width and height of the box round the rows and columns with
#            at least 3 of them (stray texels of the colour swatch aside)
#   shadow   neutral ground pixels darker than 0.45 x the median ground,
#            beside the model's rows (the joints between tiles stay above that)
picture() {
  pngtopnm "$1" | perl -e '
    local $/; my $d = <STDIN>;
    $d =~ s/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s//s or die "not a PPM";
    my ($w, $h) = ($1, $2);
    my $n = 0;
    my (@grey, %rows, %cols);
    for my $y (0 .. $h - 1) { for my $x (0 .. $w - 1) {
      my ($r, $g, $b) = unpack("C3", substr($d, 3 * ($y * $w + $x), 3));
      if ($r > 50 && $r > 2 * $g && $r > 2 * $b) {
        $n++; $rows{$y}++; $cols{$x}++;
      } elsif ($r + $g + $b > 15 && abs($r - $g) < 20 && abs($g - $b) < 25) {
        push @grey, [$x, $y, $r + $g + $b];
      }
    } }
    my @ys = sort { $a <=> $b } grep { $rows{$_} >= 3 } keys %rows;
    my @xs = sort { $a <=> $b } grep { $cols{$_} >= 3 } keys %cols;
    my ($y0, $y1) = @ys ? ($ys[0], $ys[-1]) : (0, -1);
    my ($x0, $x1) = @xs ? ($xs[0], $xs[-1]) : (0, -1);
    my @l = sort { $a <=> $b } map { $_->[2] } @grey;
    my $median = @l ? $l[int(@l / 2)] : 0;
    my $shadow = grep { $_->[2] < 0.45 * $median && $_->[1] >= $y0 && $_->[1] <= $y1 + 40 } @grey;
    printf "red=%d redw=%d redh=%d shadow=%d\n", $n, $x1 - $x0 + 1, $y1 - $y0 + 1, $shadow;'
}
stat_of() { tr ' ' '\n' <<<"$1" | awk -F= -v k="$2" '$1 == k {print $2}'; }

# differ A.png B.png: pixels of two pictures of one size that differ clearly
# (channels apart by more than 48 in all), the model's red in either aside.
differ() {
  perl -e '
    sub ppm { my $f = shift; open(my $p, "-|", "pngtopnm", $f) or die; local $/; my $d = <$p>;
      $d =~ s/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s//s or die "not a PPM"; return ($1 * $2, $d); }
    sub red { my ($r, $g, $b) = @_; return $r > 50 && $r > 2 * $g && $r > 2 * $b; }
    my ($n, $a) = ppm($ARGV[0]); my ($m, $b) = ppm($ARGV[1]);
    die "sizes differ" if $n != $m;
    my $count = 0;
    for my $i (0 .. $n - 1) {
      my @p = unpack("C3", substr($a, 3 * $i, 3)); my @q = unpack("C3", substr($b, 3 * $i, 3));
      next if red(@p) || red(@q);
      $count++ if abs($p[0] - $q[0]) + abs($p[1] - $q[1]) + abs($p[2] - $q[2]) > 48;
    }
    print "$count\n";' "$1" "$2"
}

shoot() {
  local out=$1
  shift
  "$view" --size 640x480 --screenshot "$out" "$@" >"$out.log" 2>&1 || fail "vantrel-view $* failed: $(cat "$out.log")"
  [[ $(png_size "$out") == 640x480 ]] || fail "vantrel-view $* saved no 640x480 PNG: $(cat "$out.log")"
}

# 1. Headless: no display and no Xvfb to be found, or a display nobody
# answers on; the PNG has the asked size (the viewer's default without one).
mkdir empty-path
while IFS='|' read -r name size want env; do
  rm -f headless.png
  status=0
  # shellcheck disable=SC2086 # the table's words
  env $env PATH="$work/empty-path" "$view" ${size:+--size "$size"} --screenshot headless.png --up z zup.obj \
    >headless.log 2>&1 || status=$?
  [[ $status -eq 0 ]] || fail "$name: status $status: $(cat headless.log)"
  [[ $(png_size headless.png) == "$want" ]] || fail "$name: the PNG is $(png_size headless.png), not $want"
  ! grep -q "Xvfb" headless.log || fail "$name: went to an Xvfb: $(cat headless.log)"
done <<CASES
no display|640x480|640x480|-u DISPLAY -u WAYLAND_DISPLAY
stale DISPLAY|320x200|320x200|DISPLAY=:97
the default size||1024x768|-u DISPLAY -u WAYLAND_DISPLAY
CASES
(( $(stat_of "$(picture headless.png)" red) > 2000 )) || fail "the headless picture lacks the model: $(picture headless.png)"

# 2. A Z-up model with --up z looks as the same model made Y-up; without
# --up z it lies along the view instead and looks otherwise (a box stands
# on any face, so the converter keeps an OBJ's usual y).
obj_box yup 1 4 1
shoot lying.png zup.obj
shoot standing.png --up z zup.obj
shoot upright.png yup.obj
standing=$(picture standing.png)
(( $(stat_of "$standing" redh) > 2 * $(stat_of "$standing" redw) )) || fail "--up z did not stand it up: $standing"
same=$(differ standing.png upright.png)
other=$(differ standing.png lying.png)
(( same < 640 * 480 / 200 )) || fail "--up z: $same pixels differ from the Y-up model's picture"
(( other > 640 * 480 / 50 )) || fail "without --up z only $other pixels differ from the standing model"
# The converter's line, which vantrel-view shows, says which axis and why:
# a box stands on any face, so the OBJ keeps its usual y.
grep -q "^up: +y (OBJ files name no up axis" lying.png.log || fail "no line saying the up axis: $(cat lying.png.log)"

# 3. Its own colour, and its shadow on the ground; --no-ground takes the
# ground away (and needs no new conversion: the viewer adds the ground).
(( $(stat_of "$standing" red) > 2000 )) || fail "too few pixels in the model's red: $standing"
(( $(stat_of "$standing" shadow) > 300 )) || fail "no shadow darker than the lit ground beside the model: $standing"
grep -q "^looks: 2 materials, 0 textures" lying.png.log || fail "the converter did not report the model's looks: $(cat lying.png.log)"
shoot bare.png --no-ground --up z zup.obj
grep -q "using the scene made before" bare.png.log || fail "--no-ground made the scene again: $(cat bare.png.log)"
ground=$(differ standing.png bare.png)
(( ground > 640 * 480 / 10 )) || fail "--no-ground: only $ground pixels differ from the picture with the ground"

# 4. A glTF box open on its front (+z, glTF's front) and its top: seen from
# the front the inside faces away and is culled, so little red shows; turned
# round, the closed back faces the camera and shows.
perl -e '
  use MIME::Base64;
  my @v = (0,0,0, 1,0,0, 0,2,0, 1,2,0, 0,0,1, 1,0,1, 0,2,1, 1,2,1);
  my @quads = ([0,2,3,1], [0,1,5,4], [0,4,6,2], [1,3,7,5]);  # no +z face, no top
  my @i = map { ($_->[0], $_->[1], $_->[2], $_->[0], $_->[2], $_->[3]) } @quads;
  my $bin = pack("f<*", @v) . pack("V*", @i);
  my $vb = 4 * @v;
  my $ib = 4 * @i;
  print qq({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],
"materials":[{"pbrMetallicRoughness":{"baseColorFactor":[0.8,0.1,0.1,1]}}],
"buffers":[{"byteLength":) . length($bin) . qq(,"uri":"data:application/octet-stream;base64,) . encode_base64($bin, "") . qq("}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":$vb},{"buffer":0,"byteOffset":$vb,"byteLength":$ib}],
"accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","min":[0,0,0],"max":[1,2,1]},
{"bufferView":1,"componentType":5125,"count":) . scalar(@i) . qq(,"type":"SCALAR"}]}\n);' >open.gltf
shoot front.png open.gltf
shoot back.png --front -z open.gltf
front=$(stat_of "$(picture front.png)" red)
back=$(stat_of "$(picture back.png)" red)
(( back > 2000 && front * 3 < back )) || fail "the glTF model's front does not face the camera: $front red pixels from the front, $back from behind"

# 5. The cache: a second run with the same model and options converts
# nothing; the scene folder holds the two scene files and no shaders.
"$view" --size 64x48 --screenshot again.png --up z zup.obj >again.log 2>&1 || fail "second run failed: $(cat again.log)"
grep -q "using the scene made before" again.log || fail "the second run did not reuse the scene: $(cat again.log)"
scene=$(sed -n 's/^vantrel-view: using the scene made before in //p' again.log)
[[ -d "$scene" ]] || fail "no scene folder named in: $(cat again.log)"
[[ -f "$scene/World.obj" && -f "$scene/tex2.bmp" && -f "$scene/Materials.bin" && ! -e "$scene/vshader.sh" ]] ||
  fail "the scene folder does not hold World.obj, tex2.bmp and Materials.bin alone: $(ls -A "$scene")"

# 6. Things planted in the cached scene folder: links to files outside are
# replaced, not written through; a FIFO does not hang the run. A World.obj
# changed in place, its size kept, is not used but made again.
printf '\377\377\377\177' | dd of="$scene/World.obj" bs=1 conv=notrunc status=none
"$view" --size 64x48 --screenshot changed.png --up z zup.obj >changed.log 2>&1 || fail "with a changed World.obj: $(cat changed.log)"
grep -q "converting" changed.log || fail "a World.obj changed in the cache was used: $(cat changed.log)"
echo "outside world" >outside.obj
echo "outside texture" >outside.bmp
ln -sf "$work/outside.obj" "$scene/World.obj"
ln -sf "$work/outside.bmp" "$scene/tex2.bmp"
rm "$scene/.vantrel-view" && mkfifo "$scene/.vantrel-view"
status=0
timeout 120 "$view" --size 64x48 --screenshot planted.png --up z zup.obj >planted.log 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "with links and a FIFO in the cache: status $status: $(cat planted.log)"
grep -q "converting" planted.log || fail "the scene was not made again: $(cat planted.log)"
[[ $(cat outside.obj) == "outside world" && $(cat outside.bmp) == "outside texture" ]] ||
  fail "a file outside the cache was written through a link"
for f in World.obj tex2.bmp .vantrel-view; do
  [[ -f "$scene/$f" && ! -L "$scene/$f" ]] || fail "$scene/$f is not a regular file now"
  [[ $(stat -c %a "$scene/$f") == $(printf '%o' $((0644 & ~$(umask)))) ]] ||
    fail "$scene/$f has mode $(stat -c %a "$scene/$f")"
done

# 7. The window: titled by the model's file name, on the display, in the
# user's working folder, where F12 saves a screenshot; closed as a window
# manager closes it, status 0. On a display nobody answers on, the viewer's
# line is passed on and the status is not 0.
mkdir user
(cd user && exec "$view" --size 320x240 --up z ../zup.obj) >window.log 2>&1 &
background=$!
shown=$(child_window "$background") || fail "no window within a minute, or the run ended: $(cat window.log)"
title=$(xdotool getwindowname "$shown")
[[ $title == "Vantrel - zup.obj" ]] || fail "the window is titled '$title', not by the model's file name"
xdotool mousemove --window "$shown" 100 100
for _ in $(seq 1 300); do
  xdotool key F12
  compgen -G "user/*.png" >/dev/null && break
  sleep 0.2
done
saved=$(compgen -G "user/*.png" | head -n1 || true)
[[ -n "$saved" ]] || fail "F12 saved no PNG in the working folder: $(ls -A user)"
[[ $(png_size "$saved") == 320x240 ]] || fail "the window's screenshot is $(png_size "$saved"), not 320x240"
! compgen -G "$XDG_CACHE_HOME/vantrel/*/*.png" >/dev/null || fail "a screenshot went to the scene folder"
"$VANTREL_CLOSE_WINDOW" "$shown" || fail "could not ask the window to close"
status=0
for _ in $(seq 1 300); do kill -0 "$background" 2>/dev/null || break; sleep 0.1; done
wait "$background" || status=$?
background=""
[[ $status -eq 0 ]] || fail "closing the window: vantrel-view ended with status $status: $(cat window.log)"

status=0
DISPLAY=:97 timeout 120 "$view" --up z zup.obj >stale.log 2>&1 || status=$?
[[ $status -ne 0 && $status -ne 124 ]] || fail "a window on a stale display: status $status: $(cat stale.log)"
grep -q "^vantrel-model: " stale.log || fail "the viewer's line did not reach the user: $(cat stale.log)"

# 8. Installed, moved elsewhere, run from another folder without a display:
# headless; and where no headless OpenGL is to be had (EGL with no driver),
# on a private Xvfb. The installed viewer runs behind a stand-in that, on
# the Xvfb, records the display and is first a client that comes and goes,
# as SDL can be when it probes the display before opening it: the private
# Xvfb must not reset when that client leaves (a reset drops the root
# window's properties and the connections that arrive meanwhile). With
# VIEW_HOLD set it waits there instead, to be signalled.
cmake --install "$VANTREL_BINARY_DIR" --prefix "$work/prefix" >install.log 2>&1 || fail "install: $(cat install.log)"
mv "$work/prefix" "$work/moved"
mv "$work/moved/bin/vantrel-model" "$work/moved/bin/vantrel-model.real"
cat >"$work/moved/bin/vantrel-model" <<'EOF'
#!/bin/sh
if [ "${SDL_VIDEODRIVER:-}" = x11 ]; then
  echo "$DISPLAY $$" >"$VIEW_RECORD"
  [ -n "${VIEW_HOLD:-}" ] && exec sleep 120
  xprop -root -f VANTREL_PROBE 8s -set VANTREL_PROBE kept || exit 1
  xprop -root VANTREL_PROBE | grep -q kept || { echo "the display was reset when its first client left" >&2; exit 1; }
fi
exec "$(dirname "$0")/vantrel-model.real" "$@"
EOF
chmod +x "$work/moved/bin/vantrel-model"
export VIEW_RECORD=$work/record.txt
mkdir elsewhere
cp zup.obj zup.mtl elsewhere/
noegl=(__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent)
while IFS='|' read -r name env xvfb; do
  rm -f elsewhere/shot.png "$VIEW_RECORD"
  status=0
  # shellcheck disable=SC2086 # the table's words
  (cd elsewhere && env -u DISPLAY $env "$work/moved/bin/vantrel-view" --size 320x240 --screenshot shot.png --up z zup.obj) \
    >run.log 2>&1 || status=$?
  [[ $status -eq 0 ]] || fail "installed, $name: status $status: $(cat run.log)"
  [[ $(png_size elsewhere/shot.png) == 320x240 ]] || fail "installed, $name: no 320x240 PNG: $(cat run.log)"
  (( $(stat_of "$(picture elsewhere/shot.png)" red) > 500 )) || fail "installed, $name: the picture lacks the model"
  if [[ $xvfb == yes ]]; then
    grep -q "taking the screenshot on a private Xvfb" run.log || fail "installed, $name: no line about the Xvfb: $(cat run.log)"
    read -r display _ <"$VIEW_RECORD"
    ! xdpyinfo -display "$display" >/dev/null 2>&1 || fail "installed, $name: the private Xvfb $display still runs"
  else
    [[ ! -e "$VIEW_RECORD" ]] || fail "installed, $name: went to an Xvfb: $(cat run.log)"
  fi
done <<CASES
headless||no
no headless OpenGL|${noegl[*]}|yes
CASES

# Ended by a signal while the viewer runs on the private Xvfb: with TERM
# the viewer gets it too; with KILL nothing can be passed on, but the Xvfb
# still ends with vantrel-view.
for sig in TERM KILL; do
  rm -f "$VIEW_RECORD"
  (cd elsewhere && exec env -u DISPLAY "${noegl[@]}" VIEW_HOLD=1 "$work/moved/bin/vantrel-view" \
    --screenshot held.png --up z zup.obj) >held.log 2>&1 &
  background=$!
  for _ in $(seq 1 600); do [[ -s "$VIEW_RECORD" ]] && break; sleep 0.1; done
  [[ -s "$VIEW_RECORD" ]] || fail "$sig: the viewer did not reach the private Xvfb: $(cat held.log)"
  read -r display held <"$VIEW_RECORD"
  kill -"$sig" "$background"
  status=0
  # (bash's own note of a job killed by a signal is not the test's output)
  wait "$background" 2>/dev/null || status=$?
  background=""
  [[ $status -eq $((128 + $(kill -l "$sig"))) ]] || fail "$sig: vantrel-view ended with status $status: $(cat held.log)"
  for _ in $(seq 1 100); do xdpyinfo -display "$display" >/dev/null 2>&1 || break; sleep 0.1; done
  ! xdpyinfo -display "$display" >/dev/null 2>&1 || fail "$sig: the private Xvfb $display outlived vantrel-view"
  if [[ $sig == TERM ]]; then
    ! kill -0 "$held" 2>/dev/null || fail "TERM: the viewer was not passed the signal"
  else
    kill -9 "$held" 2>/dev/null || true
  fi
done

echo "ok: refusals and model mode runs; standing $standing; glTF front $front / back $back red pixels; ground $ground pixels"
