#!/usr/bin/env bash
# vantrel-view's scene cache stays small and safe, run as a user runs it:
#
#   limit        models viewed under a small VANTREL_CACHE_MAX (then
#                --cache-max over it) keep the cache, as du counts it, under
#                the limit: the least recently used scene goes, one viewed
#                again stays; the ground texture is stored once, hard-linked
#                into every scene; a scene larger than the limit alone is
#                shown, then removed; a --texture ground is shared by its
#                scenes and shows in the picture
#   left behind  a model that does not convert, and a conversion ended by
#                SIGINT, SIGTERM or SIGKILL, leave nothing in the cache (what
#                SIGKILL leaves, the next run removes)
#   clearing     --clear-cache empties the cache but for the scene a running
#                vantrel-view shows and the one it makes; with no cache it
#                says so, status 0
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
gen=$VANTREL_BINARY_DIR/tools/gen-scene/vantrel-gen-scene
background=""
cleanup_background() { [[ -z "$background" ]] || kill -9 "$background" 2>/dev/null || true; }
trap 'cleanup_background; test_env_cleanup' EXIT
cd "$work"

# Models: a small scene's mesh (each copy is a scene of its own, the copies
# alike in size), one whose conversion takes a while (the stand-in converter
# of copy_programs waits CONVERT_SLOW seconds first), and a file that is no
# model.
"$gen" --triangles 20000 --ply a.ply --world /dev/null --texture /dev/null >/dev/null
for m in b c d e; do cp a.ply $m.ply; done
"$gen" --triangles 30000 --ply big.ply --world /dev/null --texture /dev/null >/dev/null
mkdir slow
copy_programs "$work/slow"
slow_view=$work/slow/vantrel-view
printf 'not a model at all\n' >bad.obj

# use CACHE ARGS...: vantrel-view with the cache in CACHE and a small
# screenshot; status in $st, its lines in $log.
use() {
  local cache=$1
  shift
  st=0
  log=$(XDG_CACHE_HOME=$cache timeout 300 "$view" --size 64x48 --screenshot shot.png "$@" 2>&1) || st=$?
}
# scene_of: the scene folder the last run converted into or used.
scene_of() { sed -nE 's/^vantrel-view: (converting .* into|using the scene made before in) //p' <<<"$log"; }
bytes() { du -sB1 "$1" | cut -f1; }
# left CACHE: what the cache holds besides its (empty) shared folder.
left() { find "$1/vantrel" -mindepth 1 ! -path "$1/vantrel/shared" 2>/dev/null | sort; }

# ============================ limit ============================

c=$work/limit
use "$c" a.ply && [[ $st -eq 0 ]] || fail "a: status $st: $log"
A=$(scene_of) one=$(bytes "$c/vantrel")
# The viewer kept the model's drawn arrays beside it, and a second showing
# that reads them draws the same picture.
[[ -f "$A/Prepared.bin" ]] || fail "a: no Prepared.bin in $A: $(ls -A "$A")"
# It is written beside the first frame, and whole before the viewer ends:
# no temporary of it is left.
[[ -z $(find "$A" -name '.Prepared.bin-*') ]] || fail "a: a temporary left in $A: $(ls -A "$A")"
cp shot.png a-first.png
use "$c" b.ply && [[ $st -eq 0 ]] || fail "b: status $st: $log"
B=$(scene_of) two=$(bytes "$c/vantrel")
# Room for three scenes and half a fourth.
entry=$((two - one))
limit=$((two + entry * 3 / 2))
(( entry > 100000 )) || fail "a scene adds only $entry bytes: too little to measure the limit by"
export VANTREL_CACHE_MAX=$limit
use "$c" a.ply
[[ $st -eq 0 && $(scene_of) == "$A" ]] && grep -q "using the scene made before" <<<"$log" || fail "a again: status $st: $log"
cmp -s shot.png a-first.png || fail "a again, from its Prepared.bin: another picture than the first"
use "$c" c.ply && C=$(scene_of)
use "$c" d.ply && D=$(scene_of)
[[ $st -eq 0 ]] || fail "d: status $st: $log"
(( $(bytes "$c/vantrel") <= limit )) || fail "the cache holds $(bytes "$c/vantrel") bytes, over its limit of $limit"
[[ ! -e "$B" ]] || fail "b, the least recently used, was kept: $(ls "$c/vantrel")"
for s in "$A" "$C" "$D"; do [[ -d "$s" ]] || fail "$s went, though b was used less recently: $(ls "$c/vantrel")"; done
# The option over the variable: a, now the least recently used, goes.
VANTREL_CACHE_MAX=1G use "$c" --cache-max "$limit" e.ply
[[ $st -eq 0 && ! -e "$A" && -d "$C" && -d "$D" ]] || fail "--cache-max $limit: status $st, left $(ls "$c/vantrel"): $log"
(( $(bytes "$c/vantrel") <= limit )) || fail "--cache-max: $(bytes "$c/vantrel") bytes, over $limit"
# One ground texture for the three scenes: one file, linked four times.
E=$(scene_of)
[[ $(stat -c %i "$C/tex2.bmp" "$D/tex2.bmp" "$E/tex2.bmp" | sort -u | wc -l) -eq 1 ]] || fail "the scenes' tex2.bmp are not one file"
[[ $(stat -c %h "$C/tex2.bmp") -eq 4 ]] || fail "tex2.bmp has $(stat -c %h "$C/tex2.bmp") links, not 3 scenes' and the shared one"
texture=$(stat -c %s "$C/tex2.bmp")
(( $(bytes "$c/vantrel") <= texture + 3 * entry + 65536 )) || fail "three scenes take $(bytes "$c/vantrel") bytes: the texture is not shared"
unset VANTREL_CACHE_MAX

# Under the limit without what the viewer keeps, over it with: the scene
# stays, what was written while it was shown goes again. A model large
# enough for the viewer to keep its shadow map too (ShadowMap.bin).
"$gen" --triangles 250000 --ply large.ply --world /dev/null --texture /dev/null >/dev/null
use "$work/room" large.ply
L=$(scene_of) whole=$(bytes "$work/room/vantrel")
[[ $st -eq 0 && -f "$L/Prepared.bin" && -f "$L/ShadowMap.bin" ]] || fail "large.ply: status $st, holds $(ls -A "$L"): $log"
kept=$(du -cB1 "$L/Prepared.bin" "$L/ShadowMap.bin" | tail -n1 | cut -f1)
cache_max=$((whole - kept / 2))
use "$work/no-room" --cache-max "$cache_max" large.ply
P=$(scene_of)
[[ $st -eq 0 && -f "$P/World.obj" && ! -e "$P/Prepared.bin" && ! -e "$P/ShadowMap.bin" ]] ||
  fail "--cache-max $cache_max, room for the scene but not what the viewer keeps: status $st, left $(ls -A "$P"): $log"
(( $(bytes "$work/no-room/vantrel") <= cache_max )) || fail "the cache with the viewer's files over its limit: $(bytes "$work/no-room/vantrel") > $cache_max"

# A folder given by --keep holds the scene's files alone.
use "$work/keep-cache" --keep "$work/kept" a.ply
[[ $st -eq 0 && -f "$work/kept/World.obj" && ! -e "$work/kept/Prepared.bin" ]] || fail "--keep: status $st, holds $(ls -A "$work/kept")"

# Larger than the limit alone: shown, said, then removed with its texture.
use "$work/over" --cache-max 1M a.ply
[[ $st -eq 0 ]] && grep -q "is larger than the cache's limit (1 MiB): it is shown, then removed" <<<"$log" ||
  fail "a scene over the limit: status $st: $log"
[[ -z $(left "$work/over") ]] || fail "the scene over the limit was kept: $(left "$work/over")"

# A ground of the user's own (--texture): its scenes share it, apart from
# the stone tiles, and the picture shows it.
ppmmake rgb:10/c0/20 64 64 | pnmtopng >green.png
c=$work/texture
use "$c" a.ply && S=$(scene_of)
use "$c" --texture green.png a.ply && G=$(scene_of)
use "$c" --texture green.png b.ply && H=$(scene_of)
[[ $st -eq 0 && -n "$S" && -n "$G" && -n "$H" ]] || fail "--texture: status $st: $log"
[[ $(stat -c %i "$G/tex2.bmp") == $(stat -c %i "$H/tex2.bmp") && $(stat -c %i "$G/tex2.bmp") != $(stat -c %i "$S/tex2.bmp") ]] ||
  fail "--texture: the two green grounds are not one file apart from the stone one"
green=$(pngtopnm shot.png | perl -e 'local $/; my $d = <STDIN>;
  $d =~ s/^P6\s+\d+\s+\d+\s+\d+\s//s; my $n = 0;
  while ($d =~ /(...)/gs) { my ($r, $g, $b) = unpack("C3", $1); $n++ if $g > 2 * $r && $g > 2 * $b; } print $n')
(( green > 64 * 48 / 10 )) || fail "--texture: the ground is not the image's green ($green green pixels of $((64 * 48)))"

# ============================ left behind ============================

use "$work/bad" bad.obj
[[ $st -eq 1 ]] && grep -q "the conversion failed" <<<"$log" || fail "a model that does not convert: status $st: $log"
[[ -z $(left "$work/bad") ]] || fail "a failed conversion left: $(left "$work/bad")"

# stop_converting SIGNAL CACHE: vantrel-view ended by SIGNAL while its
# converter works on big.ply; its status in $st, the converter's pid in $converter.
stop_converting() {
  local sig=$1 cache=$2 pid
  (XDG_CACHE_HOME=$cache CONVERT_SLOW=60 exec "$slow_view" --size 64x48 --screenshot big.png big.ply) >"$sig.log" 2>&1 &
  pid=$!
  background=$pid
  converter=""
  for _ in $(seq 1 600); do
    converter=$(pgrep -P "$pid" -x vantrel-convert || true)
    [[ -n "$converter" ]] && compgen -G "$cache/vantrel/.making-*" >/dev/null && break
    sleep 0.05
  done
  [[ -n "$converter" ]] || fail "$sig: the converter did not start: $(cat "$sig.log")"
  kill -0 "$converter" 2>/dev/null || fail "$sig: the conversion ended before it could be stopped"
  kill -"$sig" "$pid"
  st=0
  wait "$pid" 2>/dev/null || st=$?
  background=""
  for _ in $(seq 1 100); do kill -0 "$converter" 2>/dev/null || return 0; sleep 0.1; done
  fail "$sig: the converter outlived vantrel-view"
}

while IFS='|' read -r sig status; do
  stop_converting "$sig" "$work/$sig"
  [[ $st -eq $status ]] || fail "$sig: status $st, not $status: $(cat "$sig.log")"
  if [[ $sig == KILL ]]; then
    # Nothing can clean up after SIGKILL: the next run does.
    [[ -n $(left "$work/$sig") ]] || fail "KILL: nothing was left for the next run to remove"
    use "$work/$sig" a.ply
    [[ $st -eq 0 ]] || fail "the run after KILL: status $st: $log"
    [[ $(left "$work/$sig" | grep -vc "^$(scene_of)") -eq 1 ]] ||
      fail "the run after KILL did not remove what the killed run left: $(left "$work/$sig")"
  else
    [[ -z $(left "$work/$sig") ]] || fail "$sig: left $(left "$work/$sig")"
  fi
done <<'CASES'
INT|130
TERM|143
KILL|137
CASES

# ============================ clearing ============================

c=$work/clear
use "$c" a.ply && A=$(scene_of)
use "$c" b.ply && B=$(scene_of)
# a shown in a window: in use until the window closes.
(XDG_CACHE_HOME=$c exec "$view" --size 160x120 a.ply) >window.log 2>&1 &
background=$!
shown=$(child_window "$background") || fail "no window within a minute, or the run ended: $(cat window.log)"
st=0
out=$(XDG_CACHE_HOME=$c "$view" --clear-cache 2>&1) || st=$?
[[ $st -eq 0 ]] && grep -qE "^vantrel-view: cleared .*: freed [0-9.]+ (bytes|KiB|MiB) \(1 scene\); 1 scene in use by a running vantrel-view kept$" <<<"$out" ||
  fail "--clear-cache with a scene in use: status $st: $out"
[[ -d "$A" && -f "$A/World.obj" && ! -e "$B" ]] || fail "--clear-cache: the scene in use went, or the other stayed: $(left "$c")"
"$VANTREL_CLOSE_WINDOW" "$shown" || fail "could not close the window"
st=0
wait "$background" || st=$?
background=""
[[ $st -eq 0 ]] || fail "the window run: status $st: $(cat window.log)"

# A scene being made is not touched; the run that makes it shows it.
(XDG_CACHE_HOME=$c CONVERT_SLOW=3 exec "$slow_view" --size 64x48 --screenshot big.png big.ply) >making.log 2>&1 &
background=$!
for _ in $(seq 1 600); do compgen -G "$c/vantrel/.making-*" >/dev/null && break; sleep 0.05; done
compgen -G "$c/vantrel/.making-*" >/dev/null || fail "no scene was being made: $(cat making.log)"
st=0
out=$(XDG_CACHE_HOME=$c "$view" --clear-cache 2>&1) || st=$?
[[ $st -eq 0 ]] && grep -q "(1 scene)" <<<"$out" || fail "--clear-cache while a scene is made: status $st: $out"
st=0
wait "$background" || st=$?
background=""
[[ $st -eq 0 && -s big.png ]] || fail "the run making its scene while the cache was cleared: status $st: $(cat making.log)"
st=0
out=$(XDG_CACHE_HOME=$c "$view" --clear-cache 2>&1) || st=$?
[[ $st -eq 0 && -z $(left "$c") && ! -e "$c/vantrel/shared" ]] && grep -q "(1 scene)$" <<<"$out" ||
  fail "--clear-cache: status $st, left $(left "$c"): $out"

st=0
out=$(XDG_CACHE_HOME=$work/none "$view" --clear-cache 2>&1) || st=$?
[[ $st -eq 0 && $out == "vantrel-view: there is no cache to clear ($work/none/vantrel)" && ! -e "$work/none" ]] ||
  fail "--clear-cache without a cache: status $st: $out"

echo "ok: limit $limit bytes held, the least recently used gone; one ground texture; nothing left by a failed or stopped conversion; --clear-cache"
