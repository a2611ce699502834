#!/usr/bin/env bash
# Model mode on a native Wayland session, with no X display at all: the
# viewer opens its window through SDL's Wayland driver and draws through EGL
# (GLEW finds no GLX display there, which must not stop it), keeps drawing,
# and quits with status 0 when asked to end. The session is a headless
# compositor (sway on wlroots' headless backend, drawing with pixman), run as
# an ordinary user, as a compositor must be.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"

command -v sway >/dev/null || { echo "FAIL: sway is missing (scripts/install-deps installs it)" >&2; exit 1; }

# The compositor and the viewer run as one ordinary user: nobody when this
# runs as root, which the compositor refuses to be.
as_user=()
viewer_bin=$VANTREL_BIN
if [[ $(id -u) -eq 0 ]]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  programs_for_another_user
  viewer_bin=$other_user_bin/vantrel
fi
shared=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-wayland.XXXXXX")
runtime=$shared/runtime
mkdir -m 700 "$runtime"
if [[ $(id -u) -eq 0 ]]; then chown nobody:nogroup "$runtime"; fi
chmod 755 "$shared"
compositor=
viewer=
cleanup_wayland() {
  [[ -n $viewer ]] && kill -KILL "$viewer" 2>/dev/null || true
  [[ -n $compositor ]] && kill -TERM "$compositor" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$shared"
}
trap 'cleanup_wayland; test_env_cleanup' EXIT

# A box, converted as vantrel-view converts a model.
mkdir "$shared/box"
cat >"$shared/box.obj" <<'OBJ'
v -1 0 -1
v 1 0 -1
v 1 0 1
v -1 0 1
v -1 2 -1
v 1 2 -1
v 1 2 1
v -1 2 1
f 1 2 3 4
f 8 7 6 5
f 4 3 7 8
f 2 1 5 6
f 1 4 8 5
f 3 2 6 7
OBJ
"$VANTREL_CONVERT_BIN" --flat "$shared/box/tex2.bmp" "$shared/box.obj" "$shared/box/World.obj" >/dev/null
chmod -R a+rX "$shared/box"

# A clean session, but for what the sanitizer build's runs are told.
session=(env -i PATH="$PATH" HOME="$shared" XDG_RUNTIME_DIR="$runtime")
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS LP_NUM_THREADS; do
  if [[ -n "${!name:-}" ]]; then session+=("$name=${!name}"); fi
done
"${as_user[@]}" "${session[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c /dev/null >"$work/sway.log" 2>&1 &
compositor=$!
socket=
for _ in $(seq 100); do
  socket=$(cd "$runtime" && ls wayland-[0-9] 2>/dev/null | head -n1 || true)
  [[ -n $socket ]] && break
  sleep 0.1
done
[[ -n $socket ]] || { echo "FAIL: the compositor made no Wayland socket" >&2; cat "$work/sway.log" >&2; exit 1; }

# sway_msg ARGS...: swaymsg to the compositor, as its user.
sway_msg() { "${as_user[@]}" "${session[@]}" SWAYSOCK="$(ls "$runtime"/sway-ipc.*.sock)" swaymsg "$@"; }
# stop_viewer: the viewer asked to end (TERM); its status in $status.
stop_viewer() {
  kill -TERM "$viewer"
  status=0
  wait "$viewer" || status=$?
  viewer=
}

"${as_user[@]}" "${session[@]}" WAYLAND_DISPLAY="$socket" \
  "$viewer_bin" --model "$shared/box" --size 320x240 --frame-times >"$work/frames.log" 2>"$work/err.log" &
viewer=$!
for _ in $(seq 300); do
  (($(wc -l <"$work/frames.log") >= 3)) && break
  kill -0 "$viewer" 2>/dev/null || break
  sleep 0.1
done
frames=$(wc -l <"$work/frames.log")
if ((frames < 3)); then
  echo "FAIL: $frames frames drawn on Wayland (expected at least 3)" >&2
  cat "$work/err.log" >&2
  exit 1
fi
# The window is the compositor's own client, not an X window.
if ! grep -q '"name": "Vantrel - ' <<<"$(sway_msg -t get_tree)"; then
  echo "FAIL: the compositor shows no Vantrel window" >&2
  exit 1
fi
stop_viewer
if [[ $status -ne 0 ]]; then
  echo "FAIL: the viewer ended with status $status after SIGTERM (expected 0)" >&2
  cat "$work/err.log" >&2
  exit 1
fi
echo "ok: model mode on Wayland without X: $frames frames, a Vantrel window, status 0"

# vantrel-view in a session that names an X display too (as XWayland's
# sessions do, here one that does not answer): the window still goes to the
# compositor, through Wayland's own driver.
view_bin=$VANTREL_VIEW_BIN
[[ -z $other_user_bin ]] || view_bin=$other_user_bin/vantrel-view
mkdir "$shared/cache"
if [[ $(id -u) -eq 0 ]]; then chown nobody:nogroup "$shared/cache"; fi
"${as_user[@]}" "${session[@]}" WAYLAND_DISPLAY="$socket" DISPLAY=:87 XDG_CACHE_HOME="$shared/cache" \
  "$view_bin" "$shared/box.obj" >"$work/view.log" 2>&1 &
viewer=$!
shown=
for _ in $(seq 300); do
  if grep -q '"name": "Vantrel - box' <<<"$(sway_msg -t get_tree)"; then shown=1 && break; fi
  kill -0 "$viewer" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $shown ]]; then
  echo "FAIL: vantrel-view with DISPLAY and WAYLAND_DISPLAY showed no window on the compositor" >&2
  cat "$work/view.log" >&2
  exit 1
fi
stop_viewer
# A window ended by a signal: 0, or the shell's 128 + TERM.
((status == 0 || status == 143)) || { echo "FAIL: vantrel-view ended with status $status" >&2; exit 1; }
echo "ok: vantrel-view on a session with a dead X display too: its window on the compositor"

# On an output scaled by 2 the picture is drawn at the output's pixels:
# twice the window's size as the compositor lays it out.
sway_msg output '*' scale 2 >/dev/null
"${as_user[@]}" "${session[@]}" WAYLAND_DISPLAY="$socket" \
  "$viewer_bin" --model "$shared/box" --title scaled --verbose >"$work/scaled.log" 2>&1 &
viewer=$!
# The last size said, against twice the size the window is laid out at (the
# compositor may lay it out more than once).
rect= drawing= expected=
for _ in $(seq 300); do
  rect=$(sway_msg -t get_tree |
    jq -r '.. | objects | select(.name? == "Vantrel - scaled") | "\(.window_rect.width) \(.window_rect.height)"')
  drawing=$(grep "^drawing .* window$" "$work/scaled.log" | tail -n1 || true)
  if [[ -n $rect ]]; then
    read -r laid_w laid_h <<<"$rect"
    expected="drawing $((2 * laid_w))x$((2 * laid_h)) pixels in a ${laid_w}x$laid_h window"
    [[ $drawing == "$expected" ]] && break
  fi
  kill -0 "$viewer" 2>/dev/null || break
  sleep 0.1
done
stop_viewer
[[ -n $rect ]] || { echo "FAIL: no scaled window on the compositor" >&2; cat "$work/scaled.log" >&2; exit 1; }
if [[ $drawing != "$expected" ]]; then
  echo "FAIL: on an output scaled by 2 the viewer said \"$drawing\", not \"$expected\"" >&2
  exit 1
fi
echo "ok: on an output scaled by 2: $drawing"
