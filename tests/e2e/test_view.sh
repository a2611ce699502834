#!/usr/bin/env bash
# vantrel-view run as a user runs it: models written here in several formats
# go through --screenshot, and the pictures are checked: a Z-up model stands
# with --up z, the front of a glTF model faces the camera, the model shows in
# its own colour on a ground that holds its shadow; inputs that cannot be
# used are named in one line; and an installed, relocated tree works from
# anywhere, on its own private Xvfb.
set -euo pipefail
view=${VANTREL_VIEW_BIN:-$VANTREL_BINARY_DIR/tools/view/vantrel-view}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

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

shoot() {
  local out=$1
  shift
  "$view" --screenshot "$out" "$@" >"$out.log" 2>&1 || fail "vantrel-view $* failed: $(cat "$out.log")"
  [[ -s "$out" ]] || fail "vantrel-view $* saved no $out"
}

# 1. A tall box along z (a Z-up model): lying down as it is, standing with --up z.
obj_box zup 1 1 4
shoot lying.png zup.obj
shoot standing.png --up z zup.obj
lying=$(picture lying.png)
standing=$(picture standing.png)
# Standing, it is 4 times as tall as wide (more than twice in the picture,
# seen a little from the side) and much taller than lying end-on.
(( $(stat_of "$standing" redh) > 2 * $(stat_of "$standing" redw) )) || fail "--up z did not stand it up: $standing"
(( $(stat_of "$standing" redh) * 10 > 14 * $(stat_of "$lying" redh) )) ||
  fail "the Z-up model is as tall without --up z: lying $lying, standing $standing"

# 2. Its flat colour, the ground and the shadow in the picture of the standing model.
(( $(stat_of "$standing" red) > 2000 )) || fail "too few pixels in the model's red: $standing"
(( $(stat_of "$standing" shadow) > 300 )) || fail "no shadow darker than the lit ground beside the model: $standing"
grep -q "colour: 204 26 26 (the model's)" standing.png.log || fail "the converter did not report the model's colour: $(cat standing.png.log)"

# 3. A glTF box open on its front (+z, glTF's front): seen from the front the
# inside faces away and is culled, so little red shows; turned round, the
# closed back faces the camera and shows.
perl -e '
  use MIME::Base64;
  my @v = (0,0,0, 1,0,0, 0,2,0, 1,2,0, 0,0,1, 1,0,1, 0,2,1, 1,2,1);
  my @quads = ([0,2,3,1], [0,1,5,4], [2,6,7,3], [0,4,6,2], [1,3,7,5]);  # no +z face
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

# 4. Inputs that cannot be used: one line on stderr naming the file, status 1.
mkdir folder
cp "$VANTREL_SOURCE_DIR"/data/*.sh folder/
cp zup.obj folder/World.obj
cp "$VANTREL_SOURCE_DIR"/data/tex2.bmp folder/
mkfifo fifo.obj
while IFS='|' read -r arg expect; do
  status=0
  "$view" --screenshot x.png "$arg" >out.txt 2>err.txt || status=$?
  [[ $status -eq 1 ]] || fail "$arg: status $status, not 1"
  [[ $(wc -l <err.txt) -eq 1 ]] || fail "$arg: not one line: $(cat err.txt)"
  grep -q -- "$expect" err.txt || fail "$arg: '$(cat err.txt)' does not say '$expect'"
done <<'CASES'
missing.glb|missing.glb: No such file or directory
fifo.obj|fifo.obj: is not a regular file
folder|folder/World.obj: is a text Wavefront OBJ model
CASES
rm folder/tex2.bmp
cp "$VANTREL_SOURCE_DIR"/data/World.obj folder/World.obj
status=0
"$view" folder 2>err.txt || status=$?
[[ $status -eq 1 && $(wc -l <err.txt) -eq 1 ]] && grep -q "folder/tex2.bmp: No such file" err.txt ||
  fail "a folder without tex2.bmp: status $status, $(cat err.txt)"

# 5. The cache: a second run with the same model and options converts nothing.
"$view" --screenshot again.png --up z zup.obj >again.log 2>&1 || fail "second run failed: $(cat again.log)"
grep -q "using the scene made before" again.log || fail "the second run did not reuse the scene: $(cat again.log)"
! grep -q "^evo " again.log || fail "the viewer's lines reached vantrel-view's output: $(cat again.log)"
# Asked to, it passes the viewer's standard output on: start-up lines, then frames.
VANTREL_VIEW_PASS_OUTPUT=1 "$view" --screenshot passed.png --up z zup.obj >passed.out 2>passed.err ||
  fail "run with the viewer's output passed on failed: $(cat passed.err)"
awk '/^evo /{s=1; next} s && /^[0-9.]+$/{n++} END{exit n < 3}' passed.out ||
  fail "no frame lines after the start-up in the passed-on output: $(head -c 2000 passed.out)"

# 6. Things planted in the cached scene folder: links to files outside are
# replaced, not written through; a FIFO does not hang the run. A World.obj
# changed in place, its size kept, is not used but made again.
scene=$(sed -n 's/^vantrel-view: using the scene made before in //p' again.log)
[[ -d "$scene" ]] || fail "no scene folder named in: $(cat again.log)"
printf '\377\377\377\177' | dd of="$scene/World.obj" bs=1 conv=notrunc status=none
"$view" --screenshot changed.png --up z zup.obj >changed.log 2>&1 || fail "with a changed World.obj: $(cat changed.log)"
grep -q "converting" changed.log || fail "a World.obj changed in the cache was used: $(cat changed.log)"
echo "outside world" >outside.obj
echo "outside shader" >outside.sh
ln -sf "$work/outside.obj" "$scene/World.obj"
ln -sf "$work/outside.sh" "$scene/vshader.sh"
rm "$scene/.vantrel-view" && mkfifo "$scene/.vantrel-view"
status=0
timeout 120 "$view" --screenshot planted.png --up z zup.obj >planted.log 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "with links and a FIFO in the cache: status $status: $(cat planted.log)"
grep -q "converting" planted.log || fail "the scene was not made again: $(cat planted.log)"
[[ $(cat outside.obj) == "outside world" && $(cat outside.sh) == "outside shader" ]] ||
  fail "a file outside the cache was written through a link"
for f in World.obj vshader.sh .vantrel-view; do
  [[ -f "$scene/$f" && ! -L "$scene/$f" ]] || fail "$scene/$f is not a regular file now"
  [[ $(stat -c %a "$scene/$f") == $(printf '%o' $((0666 & ~$(umask)))) ]] ||
    fail "$scene/$f has mode $(stat -c %a "$scene/$f")"
done

# 7. Installed, moved elsewhere, run from another folder without a display.
cmake --install "$VANTREL_BINARY_DIR" --prefix "$work/prefix" >install.log 2>&1 || fail "install: $(cat install.log)"
mv "$work/prefix" "$work/moved"
# The installed viewer behind a first client that comes and goes, as SDL 1.2
# does when it probes the display before opening it: the private Xvfb must not
# reset when that client leaves (a reset drops the root window's properties
# and the connections that arrive meanwhile).
mv "$work/moved/bin/vantrel" "$work/moved/bin/vantrel.real"
cat >"$work/moved/bin/vantrel" <<'EOF'
#!/bin/sh
xprop -root -f VANTREL_PROBE 8s -set VANTREL_PROBE kept || exit 1
xprop -root VANTREL_PROBE | grep -q kept || { echo "the display was reset when its first client left" >&2; exit 1; }
exec "$(dirname "$0")/vantrel.real" "$@"
EOF
chmod +x "$work/moved/bin/vantrel"
mkdir elsewhere
cp zup.obj zup.mtl elsewhere/
(
  cd elsewhere
  env -u DISPLAY "$work/moved/bin/vantrel-view" --screenshot shot.png --up z zup.obj >run.log 2>&1
) || fail "the installed vantrel-view failed: $(cat elsewhere/run.log)"
installed=$(picture elsewhere/shot.png)
(( $(stat_of "$installed" red) > 2000 )) || fail "the installed tree's picture lacks the model: $installed"

echo "ok: standing $standing; glTF front $front / back $back red pixels; installed $installed"
