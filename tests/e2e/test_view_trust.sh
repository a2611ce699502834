#!/usr/bin/env bash
# vantrel-view loses nothing of the user's and leaks nothing to other users,
# one table of cases run as a user runs it: real files and folders, links,
# FIFOs, devices, /dev/full, a small tmpfs, an address-space limit, a second
# user (nobody, through setpriv) and real signals to the process and to its
# group. Cases that need root, or a mount namespace, say so and are skipped
# where they cannot run (make test-fresh runs this as an ordinary user and as
# root in a root without namespaces).
#
#   data loss     --keep never replaces its own inputs nor the shaders beside
#                 them; a failed or interrupted conversion leaves the old
#                 scene as it was, and what a killed one left goes next time
#   other users   the cache is the user's alone: no shared fallback, 0700 under
#                 any umask, planted links replaced, not followed; a cache
#                 that cannot be written (read-only, full) gives way to a
#                 private temporary folder; two runs on one new model
#   the display   the private Xvfb and the viewer end with vantrel-view
#                 however it is ended, never hold the caller's pipe; only the
#                 run's own viewer may connect; Xvfb's own reasons when it
#                 fails; two windows on one display are independent
#   screenshots   checked before anything runs; written whole or not at all;
#                 a scene the viewer refused is no picture
#   headers       a folder's World.obj is checked from its counts alone
#   the rest      names starting with "-", an unwritable stamp
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
# An address-space limit is no test of a sanitizer build: its runtime
# reserves terabytes for its shadow memory as the program starts.
sanitized=0
! grep -q __asan_init "$VANTREL_BIN" || sanitized=1
no_limit_here() { ((sanitized)) && why="an address-space limit in a sanitizer build"; }
data=$VANTREL_SOURCE_DIR/data
export XDG_CACHE_HOME=$work/cache
cd "$work"

is_root() { [[ $(id -u) -eq 0 ]]; }
# Root with mount namespaces of its own (not the fresh root of make test-fresh).
can_mount() { is_root && unshare -m true 2>/dev/null; }

tetra "$work/m.obj"
sum() { sha256sum "$@" | awk '{print $1}'; }
# Processes whose command line holds the text, as pids.
pids_of() { pgrep -f -- "$1" || true; }
# The last lines of the files named, for a failing case's message.
show() { for f in "$@"; do echo "--- $f:"; tail -n 8 "$f" 2>/dev/null || true; done; }

# shot DIR ARGS...: vantrel-view in DIR with a small screenshot; status in $st,
# output in DIR/out.txt and DIR/err.txt.
shot() {
  local dir=$1
  shift
  st=0
  (cd "$dir" && exec timeout 120 "$view" --size 64x48 "$@") >"$dir/out.txt" 2>"$dir/err.txt" || st=$?
}
no_making() { ! compgen -G "$1/.making-*" >/dev/null; }

# ============================ data loss ============================

# A text OBJ named World.obj, converted into its own folder: refused, kept.
keep_model_itself() {
  mkdir k && cp m.obj k/World.obj && cp "$data"/vshader.sh k/
  local before
  before=$(sum k/World.obj)
  shot k --keep . --screenshot s.png World.obj
  [[ $st -eq 1 ]] || { why="status $st"; return 1; }
  says k/err.txt "World.obj: is the model (World.obj) itself" || { why="no line: $(cat k/err.txt)"; return 1; }
  [[ $(sum k/World.obj) == "$before" && -f k/vshader.sh ]] || { why="the model or a shader changed"; return 1; }
  [[ ! -e k/s.png ]] || { why="a picture was made"; return 1; }
}

# --texture tex2.bmp into the folder holding it: refused, the image kept.
keep_texture_itself() {
  mkdir t && cp m.obj "$data"/tex2.bmp t/
  local before
  before=$(sum t/tex2.bmp)
  shot t --keep . --texture tex2.bmp --screenshot s.png m.obj
  [[ $st -eq 1 ]] && says t/err.txt "tex2.bmp: is the --texture image (tex2.bmp) itself" || { why="status $st: $(cat t/err.txt)"; return 1; }
  [[ $(sum t/tex2.bmp) == "$before" ]] || { why="the texture changed"; return 1; }
}

# A scene made in a folder with the shaders: they stay; a model that does not
# convert leaves the scene made before as it was.
keep_failed_conversion() {
  mkdir f && cp m.obj "$data"/vshader.sh "$data"/emptyshader.sh "$data"/shader.sh f/
  shot f --keep scene --screenshot s.png m.obj
  [[ $st -eq 0 ]] || { why="first run: status $st: $(cat f/err.txt)"; return 1; }
  cp "$data"/vshader.sh "$data"/emptyshader.sh "$data"/shader.sh f/scene/
  local before
  before=$(cd f/scene && sum World.obj tex2.bmp vshader.sh emptyshader.sh shader.sh .vantrel-view)
  printf 'not a model at all\n' >f/m.obj
  shot f --keep scene --screenshot s2.png m.obj
  [[ $st -eq 1 ]] && says f/err.txt "the conversion failed" || { why="status $st: $(cat f/err.txt)"; return 1; }
  [[ $(cd f/scene && sum World.obj tex2.bmp vshader.sh emptyshader.sh shader.sh .vantrel-view) == "$before" ]] ||
    { why="the old scene changed: $(ls -A f/scene)"; return 1; }
  no_making f/scene || { why="a temporary folder was left: $(ls -A f/scene)"; return 1; }
}

# A folder in the way of one of the new files: nothing of the old scene is
# replaced (not World.obj before tex2.bmp is found blocked).
keep_folder_in_the_way() {
  mkdir -p fw/scene/tex2.bmp/inside && cp m.obj fw/ && echo old >fw/scene/World.obj
  shot fw --keep scene --screenshot s.png m.obj
  [[ $st -eq 1 ]] && says fw/err.txt "scene/tex2.bmp: is a folder" || { why="status $st: $(cat fw/err.txt)"; return 1; }
  [[ $(cat fw/scene/World.obj) == old ]] || { why="World.obj was replaced"; return 1; }
  no_making fw/scene || { why="a temporary folder was left: $(ls -A fw/scene)"; return 1; }
}

# ============================ the installed stand-ins ============================
# An installed tree whose programs can be replaced by stand-ins: a converter
# that writes a partial World.obj and waits (to be interrupted), and a viewer
# that, on the private Xvfb, records its display, its pid and its cookie file
# and waits there (VIEW_HOLD) to be signalled.
cmake --install "$VANTREL_BINARY_DIR" --prefix "$work/prefix" >install.log 2>&1 || { show install.log; exit 1; }
installed=$work/prefix/bin
mv "$installed/vantrel-model" "$installed/vantrel-model.real"
cat >"$installed/vantrel-model" <<'EOF'
#!/bin/sh
if [ "${SDL_VIDEODRIVER:-}" = x11 ] && [ -n "${VIEW_RECORD:-}" ]; then
  echo "$DISPLAY $$ $XAUTHORITY" >"$VIEW_RECORD.tmp" && mv "$VIEW_RECORD.tmp" "$VIEW_RECORD"
  [ -n "${VIEW_HOLD:-}" ] && exec sleep 300
fi
exec "$(dirname "$0")/vantrel-model.real" "$@"
EOF
mv "$installed/vantrel-convert" "$installed/vantrel-convert.real"
cat >"$installed/vantrel-convert" <<'EOF'
#!/bin/sh
if [ -n "${CONVERT_HOLD:-}" ]; then
  for a; do last=$a; done
  echo partial >"$last" && echo "$$" >"$CONVERT_HOLD" && exec sleep 300
fi
exec "$(dirname "$0")/vantrel-convert.real" "$@"
EOF
chmod +x "$installed/vantrel-model" "$installed/vantrel-convert"
noegl=(__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent)

# wait_for FILE: up to a minute for FILE to be there and not empty.
wait_for() { for _ in $(seq 1 600); do [[ -s "$1" ]] && return 0; sleep 0.1; done; return 1; }
# gone PID: the process ends within ten seconds.
gone() { for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }

# A conversion ended half way: by TERM, the old scene stays and nothing is
# left; by KILL, the old scene stays and what the run left, the next run
# on that folder removes.
keep_interrupted_conversion() {
  mkdir i && cp m.obj i/
  shot i --keep scene --screenshot s.png m.obj
  [[ $st -eq 0 ]] || { why="first run: $(cat i/err.txt)"; return 1; }
  local before pid sig status
  before=$(cd i/scene && sum World.obj tex2.bmp .vantrel-view)
  for sig in TERM KILL; do
    touch i/m.obj
    rm -f i/held
    (cd i && exec env CONVERT_HOLD="$work/i/held" "$installed/vantrel-view" --keep scene --screenshot s.png m.obj) \
      >i/out.txt 2>i/err.txt &
    pid=$!
    wait_for i/held || { why="$sig: the converter never started: $(cat i/err.txt)"; return 1; }
    kill -"$sig" "$pid"
    status=0
    wait "$pid" 2>/dev/null || status=$?
    [[ $status -eq $((128 + $(kill -l "$sig"))) ]] || { why="$sig: status $status"; return 1; }
    gone "$(cat i/held)" || { why="$sig: the converter outlived vantrel-view"; return 1; }
    [[ $(cd i/scene && sum World.obj tex2.bmp .vantrel-view) == "$before" ]] || { why="$sig: the old scene changed"; return 1; }
    [[ $sig == KILL ]] || no_making i/scene || { why="$sig: a temporary folder was left: $(ls -A i/scene)"; return 1; }
  done
  ! no_making i/scene || { why="KILL: nothing was left for the next run to remove"; return 1; }
  shot i --keep scene --screenshot s.png m.obj
  [[ $st -eq 0 ]] || { why="the run after KILL: $(cat i/err.txt)"; return 1; }
  no_making i/scene || { why="a temporary folder was left: $(ls -A i/scene)"; return 1; }
}

# ============================ other users ============================

# No home and no cache variables (a service account): a private temporary
# folder, removed at the end; nothing under a shared /tmp/.cache.
no_home() {
  is_root || { why="needs root to run as a second user"; return 77; }
  mkdir -m 0777 nh && mkdir -m 0777 nh/tmp && cp m.obj nh/ && chmod 755 "$work" && chmod 644 nh/m.obj
  programs_for_another_user
  st=0
  (cd nh && exec env -u HOME -u XDG_CACHE_HOME TMPDIR="$work/nh/tmp" setpriv --reuid=nobody --regid=nogroup \
    --clear-groups timeout 120 "$other_user_bin/vantrel-view" --size 64x48 --screenshot s.png m.obj) \
    >nh/out.txt 2>nh/err.txt || st=$?
  [[ $st -eq 0 ]] && png nh/s.png || { why="status $st: $(cat nh/err.txt)"; return 1; }
  says nh/err.txt "not using the cache (there is no home folder to keep scenes in)" || { why="no line: $(cat nh/err.txt)"; return 1; }
  [[ -z $(ls -A nh/tmp) ]] || { why="the private folder was left: $(ls -A nh/tmp)"; return 1; }
}

# A cache folder another user can write in (world-writable, not sticky), with
# an entry planted as a link to the victim's folder: not used at all.
shared_cache() {
  mkdir -p sc/victim sc/shared/vantrel && cp m.obj sc/ && echo mine >sc/victim/World.obj
  chmod 0777 sc/shared
  local key
  # The entry the victim's run would use, planted as a link.
  for key in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do ln -s "$work/sc/victim" "sc/shared/vantrel/planted$key"; done
  st=0
  (cd sc && exec env XDG_CACHE_HOME="$work/sc/shared" timeout 120 "$view" --size 64x48 --screenshot s.png m.obj) \
    >sc/out.txt 2>sc/err.txt || st=$?
  [[ $st -eq 0 ]] && png sc/s.png || { why="status $st: $(cat sc/err.txt)"; return 1; }
  says sc/err.txt "another user could change it); the scene is made in a private temporary folder" ||
    { why="no line: $(cat sc/err.txt)"; return 1; }
  [[ $(cat sc/victim/World.obj) == mine && $(ls sc/shared/vantrel | wc -l) -eq 16 ]] || { why="the shared cache was used"; return 1; }
}

# An entry of the user's own cache planted as a link: replaced, not followed;
# under umask 000 the cache is still private and its files not writable by others.
planted_entry_umask() {
  mkdir -p pe/victim && cp m.obj pe/ && echo mine >pe/victim/World.obj
  shot pe --screenshot s.png m.obj
  local scene
  scene=$(sed -n 's/^vantrel-view: converting m.obj into //p' pe/err.txt)
  [[ -d "$scene" ]] || { why="no scene folder named: $(cat pe/err.txt)"; return 1; }
  rm -rf "$scene" && ln -s "$work/pe/victim" "$scene"
  st=0
  (cd pe && umask 000 && exec timeout 120 "$view" --size 64x48 --screenshot s.png m.obj) >pe/out.txt 2>pe/err.txt || st=$?
  [[ $st -eq 0 ]] || { why="status $st: $(cat pe/err.txt)"; return 1; }
  [[ $(cat pe/victim/World.obj) == mine && -d "$scene" && ! -L "$scene" ]] || { why="the link was followed"; return 1; }
  local f bad=""
  for f in "$XDG_CACHE_HOME/vantrel" "$scene"; do [[ $(stat -c %a "$f") == 700 ]] || bad+=" $f:$(stat -c %a "$f")"; done
  for f in "$scene"/* "$scene"/.vantrel-view; do [[ $(stat -c %a "$f") == 644 ]] || bad+=" $f:$(stat -c %a "$f")"; done
  [[ -z "$bad" ]] || { why="modes:$bad"; return 1; }
}

# The cache's shared folder planted as a link to the victim's folder: no
# file there is linked, replaced or removed as the cache's own.
planted_shared() {
  mkdir -p ps/victim ps/cache/vantrel && cp m.obj ps/ && echo mine >ps/victim/tex2-1234.bmp
  ln -s "$work/ps/victim" ps/cache/vantrel/shared
  st=0
  (cd ps && exec env XDG_CACHE_HOME="$work/ps/cache" timeout 120 "$view" --size 64x48 --screenshot s.png m.obj) \
    >ps/out.txt 2>ps/err.txt || st=$?
  [[ $st -eq 0 ]] && png ps/s.png || { why="status $st: $(cat ps/err.txt)"; return 1; }
  [[ $(ls ps/victim) == tex2-1234.bmp && $(cat ps/victim/tex2-1234.bmp) == mine ]] ||
    { why="the victim's folder changed: $(ls ps/victim)"; return 1; }
}

# Two runs on one new model at once: both show it, one made it, and both
# pictures are the picture of the model made alone (in a --keep folder): no
# run drew a scene the other had half written.
two_runs_one_model() {
  # A grid of 400 x 400 squares: long enough to convert that the runs overlap.
  mkdir tr && perl -e 'my $n = 400; for my $y (0 .. $n) { print "v $_ $y 0\n" for 0 .. $n }
    for my $y (0 .. $n - 1) { for my $x (1 .. $n) { my $a = $y * ($n + 1) + $x;
      printf "f %d %d %d %d\n", $a, $a + 1, $a + $n + 2, $a + $n + 1 } }' >tr/m.obj
  local a b sa=0 sb=0
  (cd tr && exec timeout 120 "$view" --size 64x48 --screenshot a.png m.obj) >tr/a.txt 2>&1 &
  a=$!
  (cd tr && exec timeout 120 "$view" --size 64x48 --screenshot b.png m.obj) >tr/b.txt 2>&1 &
  b=$!
  wait "$a" || sa=$?
  wait "$b" || sb=$?
  [[ $sa -eq 0 && $sb -eq 0 ]] && png tr/a.png && png tr/b.png || { why="statuses $sa $sb: $(cat tr/a.txt tr/b.txt)"; return 1; }
  [[ $(cat tr/a.txt tr/b.txt | grep -c "converting m.obj") -eq 1 ]] || { why="not made once: $(cat tr/a.txt tr/b.txt)"; return 1; }
  shot tr --keep alone --screenshot alone.png m.obj
  [[ $st -eq 0 ]] || { why="the model alone: status $st: $(cat tr/err.txt)"; return 1; }
  local p
  for p in a b; do
    cmp -s <(pngtopnm "tr/$p.png") <(pngtopnm tr/alone.png) || { why="$p.png is not the model's picture"; return 1; }
  done
  # (a picture that tells models apart: another model's is not the same)
  shot tr --keep other --screenshot other.png "$work/m.obj"
  [[ $st -eq 0 ]] && ! cmp -s <(pngtopnm tr/other.png) <(pngtopnm tr/alone.png) || { why="another model's picture is the same"; return 1; }
}

# A read-only cache: a private temporary folder, one line, status 0.
readonly_cache() {
  mkdir -p ro/cache/vantrel && cp m.obj ro/
  local run=(env XDG_CACHE_HOME="$work/ro/cache" TMPDIR="$work/ro" timeout 120 "$view" --size 64x48 --screenshot s.png m.obj)
  st=0
  if ! is_root; then
    chmod 500 ro/cache/vantrel
    (cd ro && exec "${run[@]}") >ro/out.txt 2>ro/err.txt || st=$?
    chmod 700 ro/cache/vantrel
  elif can_mount; then
    (cd ro && exec unshare -m sh -c 'mount -t tmpfs -o ro,mode=0700 none cache/vantrel && exec "$@"' sh "${run[@]}") \
      >ro/out.txt 2>ro/err.txt || st=$?
  else
    why="root without a mount namespace has no read-only folder"
    return 77
  fi
  [[ $st -eq 0 ]] && png ro/s.png || { why="status $st: $(cat ro/err.txt)"; return 1; }
  says ro/err.txt "not using the cache (" || { why="no line: $(cat ro/err.txt)"; return 1; }
  [[ $(grep -c "^vantrel-view: not using the cache" ro/err.txt) -eq 1 ]] || { why="not one line: $(cat ro/err.txt)"; return 1; }
  ! compgen -G "ro/vantrel-view-*" >/dev/null || { why="the private folder was left"; return 1; }
}

# A cache on a full file system (a 1 MiB tmpfs; tex2.bmp alone is 3 MiB): the
# converter says it had no room, the scene is made in a private folder.
full_cache() {
  can_mount || { why="needs root with a mount namespace for a small tmpfs"; return 77; }
  mkdir -p fc/cache && cp m.obj fc/
  st=0
  (cd fc && exec unshare -m sh -c 'mount -t tmpfs -o size=1m none cache && exec "$@"' sh \
    env XDG_CACHE_HOME="$work/fc/cache" TMPDIR="$work/fc" timeout 120 "$view" --size 64x48 --screenshot s.png m.obj) \
    >fc/out.txt 2>fc/err.txt || st=$?
  [[ $st -eq 0 ]] && png fc/s.png || { why="status $st: $(cat fc/err.txt)"; return 1; }
  says fc/err.txt "not using the cache (no room to write in" || { why="no line: $(cat fc/err.txt)"; return 1; }
}

# ============================ the display ============================

# held_run NAME ARGS...: vantrel-view on the private Xvfb, its viewer held
# there, its output into a pipe that must close when it ends. Sets $pid (the
# vantrel-view process), $xvfb, $viewer, $display, $cookie; $reader is the
# pipe's reading end (it ends when every writer has gone).
held_run() {
  local dir=$1
  shift
  mkdir -p "$dir" && cp m.obj "$dir/"
  rm -f "$dir/record"
  (cd "$dir" && exec "$@" env -u DISPLAY "${noegl[@]}" VIEW_HOLD=1 VIEW_RECORD="$work/$dir/record" \
    "$installed/vantrel-view" --screenshot s.png m.obj) 2>"$dir/err.txt" | cat >"$dir/out.txt" &
  reader=$!
  # (bash's own note of a job ended by a signal is not the test's output)
  disown
  wait_for "$dir/record" || return 1
  read -r display viewer cookie <"$dir/record"
  pid=$(ps -o ppid= -p "$viewer" | tr -d ' ')
  xvfb=$(pgrep -P "$pid" -x Xvfb || true)
  [[ -n "$xvfb" ]]
}

# ended SIGNAL: vantrel-view, its viewer and its Xvfb have all ended, and
# the pipe it wrote to is closed.
ended() {
  gone "$pid" && gone "$viewer" && gone "$xvfb" || { why="$1: a process outlived vantrel-view"; return 1; }
  for _ in $(seq 1 100); do kill -0 "$reader" 2>/dev/null || break; sleep 0.1; done
  ! kill -0 "$reader" 2>/dev/null || { why="$1: the caller's pipe was held open"; return 1; }
  ! xdpyinfo -display "$display" >/dev/null 2>&1 || { why="$1: the private display still answers"; return 1; }
}

signal_to_pid() {
  local sig
  for sig in TERM INT HUP PIPE KILL; do
    held_run "sp-$sig" || { why="$sig: the viewer did not reach the private Xvfb: $(cat "sp-$sig/err.txt")"; return 1; }
    kill -"$sig" "$pid"
    ended "$sig" || return 1
  done
}

# KILL leaves vantrel-view no time to remove its private folder (the Xvfb's
# cookie and log): the next run that makes one removes it.
killed_run_cleaned_up() {
  mkdir -p kc/tmp kc/shared && chmod 0777 kc/shared
  held_run kc env TMPDIR="$work/kc/tmp" || { why="the viewer did not reach the private Xvfb: $(cat kc/err.txt)"; return 1; }
  kill -KILL "$pid"
  ended KILL || return 1
  [[ $(ls kc/tmp | wc -l) -eq 1 ]] || { why="not one folder left by the killed run: $(ls kc/tmp)"; return 1; }
  st=0
  (cd kc && exec env TMPDIR="$work/kc/tmp" XDG_CACHE_HOME="$work/kc/shared" timeout 120 "$view" --size 64x48 \
    --screenshot s.png m.obj) >kc/out.txt 2>kc/err.txt || st=$?
  [[ $st -eq 0 ]] && says kc/err.txt "not using the cache" || { why="status $st: $(cat kc/err.txt)"; return 1; }
  [[ -z $(ls kc/tmp) ]] || { why="left behind: $(ls kc/tmp)"; return 1; }
}

# A closed terminal: HUP to the whole process group.
hangup_to_group() {
  held_run hg setsid || { why="the viewer did not reach the private Xvfb: $(cat hg/err.txt)"; return 1; }
  kill -HUP -- "-$(ps -o pgid= -p "$pid" | tr -d ' ')"
  ended "HUP to the group"
}

# Only the run's own viewer may use the private display: a client without
# its cookie is refused, as is another user; the cookie file is private.
display_cookie() {
  held_run ck || { why="the viewer did not reach the private Xvfb: $(cat ck/err.txt)"; return 1; }
  local result=0
  XAUTHORITY="$cookie" xdpyinfo -display "$display" >/dev/null 2>&1 || { why="the cookie does not admit"; result=1; }
  ((result)) || ! XAUTHORITY=/dev/null xdpyinfo -display "$display" >/dev/null 2>&1 || { why="admitted without a cookie"; result=1; }
  ((result)) || [[ $(stat -c %a "$cookie") == 600 && $(stat -c %a "$(dirname "$cookie")") == 700 ]] ||
    { why="the cookie file is not private"; result=1; }
  if ((!result)) && is_root; then
    ! setpriv --reuid=nobody --regid=nogroup --clear-groups env XAUTHORITY=/dev/null xdpyinfo -display "$display" >/dev/null 2>&1 ||
      { why="another user was admitted"; result=1; }
  fi
  kill -TERM "$pid"
  ended TERM || result=1
  return $result
}

# Xvfb that fails: its own last lines are shown, not a guess.
xvfb_fails() {
  mkdir -p xf/bin && cp m.obj xf/
  printf '#!/bin/sh\necho "_XSERVTransMakeAllCOTSServerListeners: server already running" >&2\necho "(EE) Fatal server error: no screens found here" >&2\nexit 1\n' >xf/bin/Xvfb
  chmod +x xf/bin/Xvfb
  st=0
  (cd xf && exec env -u DISPLAY "${noegl[@]}" PATH="$work/xf/bin:$PATH" timeout 120 "$installed/vantrel-view" \
    --screenshot s.png m.obj) >xf/out.txt 2>xf/err.txt || st=$?
  [[ $st -eq 1 ]] || { why="status $st: $(cat xf/err.txt)"; return 1; }
  says xf/err.txt "Xvfb: (EE) Fatal server error: no screens found here" || { why="no Xvfb line: $(cat xf/err.txt)"; return 1; }
  ! says xf/err.txt "is the xvfb package installed" || { why="a guess instead of the reason"; return 1; }
}

# Two windows of two runs on one display: closing one leaves the other.
two_windows() {
  mkdir -p tw && cp m.obj tw/
  local a b wa="" wb="" sa=0
  (cd tw && exec "$view" --size 160x120 m.obj) >tw/a.txt 2>&1 &
  a=$!
  (cd tw && exec "$view" --size 160x120 m.obj) >tw/b.txt 2>&1 &
  b=$!
  for _ in $(seq 1 600); do
    [[ -z "$wa" ]] && wa=$(xdotool search --onlyvisible --pid "$(pgrep -P "$a" | head -n1)" 2>/dev/null | head -n1 || true)
    [[ -z "$wb" ]] && wb=$(xdotool search --onlyvisible --pid "$(pgrep -P "$b" | head -n1)" 2>/dev/null | head -n1 || true)
    [[ -n "$wa" && -n "$wb" ]] && break
    sleep 0.1
  done
  [[ -n "$wa" && -n "$wb" ]] || { why="two windows did not show: $(cat tw/a.txt tw/b.txt)"; kill "$a" "$b"; return 1; }
  "$VANTREL_CLOSE_WINDOW" "$wa"
  gone "$a" || { why="the first run did not end"; kill "$a" "$b"; return 1; }
  wait "$a" || sa=$?
  sleep 1
  if ! kill -0 "$b" 2>/dev/null || ! xdotool getwindowname "$wb" >/dev/null 2>&1; then
    why="closing one window ended the other run"
    return 1
  fi
  "$VANTREL_CLOSE_WINDOW" "$wb"
  gone "$b" || { why="the second run did not end"; kill "$b"; return 1; }
  [[ $sa -eq 0 ]] || { why="the first run's status $sa"; return 1; }
}

# ============================ screenshots ============================

# refused DIR TEXT ARGS...: status 1, the line, before anything was converted.
refused() {
  local dir=$1 text=$2
  shift 2
  mkdir -p "$dir" && cp m.obj "$dir/"
  shot "$dir" "$@" m.obj
  [[ $st -eq 1 ]] && says "$dir/err.txt" "$text" || { why="status $st: $(cat "$dir/err.txt")"; return 1; }
  ! says "$dir/err.txt" "converting" || { why="converted before refusing"; return 1; }
}
target_fifo() { mkdir -p tf && mkfifo tf/p.png && refused tf "p.png: is a FIFO" --screenshot p.png; }
target_device() { refused td "/dev/full: is a device" --screenshot /dev/full; }
target_link_to_device() { mkdir -p tl && ln -s /dev/full tl/l.png && refused tl "l.png: is a symbolic link to something that is a device" --screenshot l.png; }
target_bad_folder() { mkdir -p tb && touch tb/file && refused tb "file/s.png: cannot be written: file is not a folder" --screenshot file/s.png; }

# A link to a regular file: followed, and said; the link stays a link.
target_link_to_file() {
  mkdir -p tk/pics && cp m.obj tk/ && echo old >tk/pics/real.png && ln -s pics/real.png tk/l.png
  shot tk --screenshot l.png m.obj
  [[ $st -eq 0 ]] || { why="status $st: $(cat tk/err.txt)"; return 1; }
  says tk/err.txt "l.png is a symbolic link; writing the file it points to, $work/tk/pics/real.png" || { why="not said: $(cat tk/err.txt)"; return 1; }
  [[ -L tk/l.png ]] && png tk/pics/real.png || { why="the link was replaced or the file not written"; return 1; }
}

# A full file system (a tmpfs filled up): status 1 and a line, no file left.
target_full_disk() {
  can_mount || { why="needs root with a mount namespace for a small tmpfs"; return 77; }
  mkdir -p fd/full && cp m.obj fd/
  st=0
  (cd fd && exec unshare -m sh -c 'mount -t tmpfs -o size=64k none full && { cat /dev/zero >full/fill 2>/dev/null; true; } && exec "$@"' sh \
    timeout 120 "$view" --size 640x480 --screenshot full/s.png m.obj) >fd/out.txt 2>fd/err.txt || st=$?
  [[ $st -eq 1 ]] && says fd/err.txt "full/s.png: " || { why="status $st: $(cat fd/err.txt)"; return 1; }
  ! says fd/err.txt "saved" || { why="said saved"; return 1; }
}

# The viewer refuses the scene under an address-space limit: its line, status
# 1, no picture (never a black one).
viewer_refuses() {
  no_limit_here && return 77
  mkdir -p vr/big && "$VANTREL_BINARY_DIR/tools/gen-scene/vantrel-gen-scene" --triangles 2000000 \
    --world vr/big/World.obj --texture /dev/null >/dev/null && cp "$data/tex2.bmp" vr/big/
  st=0
  (cd vr && ulimit -v 600000 && exec timeout 120 "$view" --size 64x48 --screenshot s.png big) >vr/out.txt 2>vr/err.txt || st=$?
  [[ $st -eq 1 ]] && grep -q "^vantrel-model: big/World.obj: .*memory" vr/err.txt || { why="status $st: $(cat vr/err.txt)"; return 1; }
  [[ ! -e vr/s.png ]] || { why="a picture was left"; return 1; }
}

# ============================ headers ============================

# A sparse World.obj of 2 GiB: vantrel-view reads its counts only (under a
# 600 MB limit, room for the viewer's window but not the file, it could not
# read it whole); the viewer then refuses it.
sparse_world() {
  no_limit_here && return 77
  mkdir -p sw/scene && cp "$data/tex2.bmp" sw/scene/ && truncate -s 2G sw/scene/World.obj
  st=0
  (cd sw && ulimit -v 600000 && exec timeout 120 "$view" --size 64x48 --screenshot s.png scene) >sw/out.txt 2>sw/err.txt || st=$?
  [[ $st -eq 1 ]] && grep -q "^vantrel-model: scene/World.obj: " sw/err.txt || { why="status $st: $(cat sw/err.txt)"; return 1; }
  ! grep -q "^vantrel-view: " sw/err.txt || { why="vantrel-view itself refused it: $(cat sw/err.txt)"; return 1; }
}

# Counts that need more than the file holds: refused from the header.
short_world() {
  mkdir -p hw/scene && cp "$data/tex2.bmp" hw/scene/ && printf '\x40\x42\x0f\x00\x00\x00\x00\x00' >hw/scene/World.obj
  shot hw --screenshot s.png scene
  [[ $st -eq 1 ]] && says hw/err.txt "scene/World.obj: refused: it is 8 bytes, too short for the 1000000 vertices its header gives" ||
    { why="status $st: $(cat hw/err.txt)"; return 1; }
}

# ============================ the rest ============================

# Names starting with "-" reach the converter as names, not options.
dash_names() {
  mkdir -p dn && cp m.obj dn/-m.obj && cp "$data/tex2.bmp" dn/-t.bmp
  shot dn --keep -k --texture -t.bmp --screenshot s.png -- -m.obj
  [[ $st -eq 0 && -f dn/-k/World.obj && -f dn/-k/tex2.bmp ]] && png dn/s.png || { why="status $st: $(cat dn/err.txt)"; return 1; }
  (cd dn && "$convert" --texture -- -t.bmp -out.bmp && "$convert" -- -m.obj -w.obj) >dn/c.txt 2>&1 &&
    [[ -s dn/-out.bmp && -s dn/-w.obj ]] || { why="vantrel-convert --: $(cat dn/c.txt)"; return 1; }
}

# A stamp that cannot be written (a folder in its place) costs the reuse,
# never the scene.
stamp_unwritable() {
  mkdir -p su/scene/.vantrel-view/inside && cp m.obj su/
  shot su --keep scene --screenshot s.png m.obj
  [[ $st -eq 0 ]] && png su/s.png && [[ -s su/scene/World.obj ]] || { why="status $st: $(cat su/err.txt)"; return 1; }
  says su/err.txt "cannot write the scene's stamp" || { why="no line: $(cat su/err.txt)"; return 1; }
}

cases=(
  "data loss|keep_model_itself"
  "data loss|keep_texture_itself"
  "data loss|keep_failed_conversion"
  "data loss|keep_interrupted_conversion"
  "data loss|keep_folder_in_the_way"
  "other users|no_home"
  "other users|shared_cache"
  "other users|planted_entry_umask"
  "other users|planted_shared"
  "other users|two_runs_one_model"
  "other users|readonly_cache"
  "other users|full_cache"
  "the display|signal_to_pid"
  "the display|killed_run_cleaned_up"
  "the display|hangup_to_group"
  "the display|display_cookie"
  "the display|xvfb_fails"
  "the display|two_windows"
  "screenshots|target_fifo"
  "screenshots|target_device"
  "screenshots|target_link_to_device"
  "screenshots|target_link_to_file"
  "screenshots|target_bad_folder"
  "screenshots|target_full_disk"
  "screenshots|viewer_refuses"
  "headers|sparse_world"
  "headers|short_world"
  "the rest|dash_names"
  "the rest|stamp_unwritable"
)

run_named_cases "ok: vantrel-view's trust cases"
