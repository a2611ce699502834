#!/usr/bin/env bash
# cmake --install as a user or a packager runs it: into a prefix of their
# choosing, and staged under DESTDIR. Every program lands in bin/ and runs
# from there, the scene and shaders in share/vantrel/ as they are in data/,
# a compressed manual page per page in docs/man/, copyright and changelog in
# share/doc/vantrel/, the desktop's files (thumbnailer, model types, the
# entry that opens a model, the icon) where the desktop looks for them;
# nothing points back into the build tree. Then the desktop as a user's
# session sees that prefix: a PLY is a model type, opened with Vantrel, and
# the thumbnailer's command line works as a file manager fills it in.
set -euo pipefail
src=$VANTREL_SOURCE_DIR
source "$src/scripts/lib/checks.sh"
build=$VANTREL_BINARY_DIR
measure=${VANTREL_MODEL_TEST:-$build/tests/vantrel-model-test}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check_tree ROOT: the installed layout under ROOT (a prefix).
check_tree() {
  local root=$1 f page name
  for f in vantrel vantrel-model vantrel-convert vantrel-view vantrel-thumbnail; do
    [[ -x "$root/bin/$f" ]] || fail_case "$root/bin/$f is missing or not executable"
  done
  for f in World.obj tex2.bmp vshader.sh emptyshader.sh shader.sh; do
    cmp -s "$src/data/$f" "$root/share/vantrel/$f" || fail_case "$root/share/vantrel/$f differs from data/$f"
  done
  [[ ! -e "$root/share/vantrel/debug.txt" ]] || fail_case "a run's debug.txt was installed"
  for page in "$src"/docs/man/*.1; do
    name=$(basename "$page")
    gzip -dc "$root/share/man/man1/$name.gz" 2>/dev/null | cmp -s - "$page" ||
      fail_case "$root/share/man/man1/$name.gz is missing or is not docs/man/$name compressed"
  done
  for f in thumbnailers/vantrel.thumbnailer mime/packages/vantrel-models.xml applications/vantrel.desktop \
    icons/hicolor/scalable/apps/vantrel.svg; do
    cmp -s "$src/data/desktop/$(basename "$f")" "$root/share/$f" || fail_case "$root/share/$f is missing or differs"
  done
  [[ -s "$root/share/doc/vantrel/copyright" ]] || fail_case "no copyright file"
  gzip -dc "$root/share/doc/vantrel/changelog.gz" 2>/dev/null | head -n1 | grep -q "^vantrel (" ||
    fail_case "no changelog.gz with a vantrel entry"
  for f in "$root"/bin/*; do
    if readelf -d "$f" 2>/dev/null | grep -q "$build"; then fail_case "$f points into the build tree"; fi
  done
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail_case "cmake --install failed"; }
check_tree "$work/prefix"

# desktop_session ROOT: the installed prefix as a desktop session sees it
# (its share/ first in XDG_DATA_DIRS, its bin/ on the PATH), once the
# databases that Debian's triggers update are made for it.
desktop_session() {
  local root=$1 line exec_line
  command -v desktop-file-validate >/dev/null &&
    { desktop-file-validate "$root/share/applications/vantrel.desktop" || fail_case "vantrel.desktop is not valid"; }
  bash "$src/scripts/refresh-desktop" "$root" 2>/dev/null || fail_case "refresh-desktop failed on $root"
  local session=(env -i PATH="$root/bin:/usr/bin:/bin" XDG_DATA_DIRS="$root/share:/usr/share"
    XDG_DATA_HOME="$work/none" XDG_CONFIG_HOME="$work/none" XDG_CONFIG_DIRS="$work/none")
  perl "$src/tests/support/make-models.pl" ply 1 1 1 "$work/model.ply"
  # Found by its content too: a PLY without its extension.
  cp "$work/model.ply" "$work/model"
  for f in model.ply model; do
    line=$("${session[@]}" gio info -a standard::content-type "$work/$f" | awk '/content-type/ {print $2}')
    [[ "$line" == model/x-ply ]] || fail_case "$f is $line, not model/x-ply"
  done
  line=$("${session[@]}" gio mime model/x-ply | sed -n 1p)
  [[ "$line" == *"vantrel.desktop"* ]] || fail_case "a PLY does not open with Vantrel: $line"
  # The thumbnailer's Exec line with %s, %i and %o filled in, as a file manager does.
  exec_line=$(sed -n 's/^Exec=//p' "$root/share/thumbnailers/vantrel.thumbnailer")
  exec_line=${exec_line//%s/128}
  exec_line=${exec_line//%i/$work/model.ply}
  exec_line=${exec_line//%o/$work/thumb.png}
  "${session[@]}" $exec_line || fail_case "the thumbnailer's Exec line failed: $exec_line"
  [[ "$("$measure" box "$work/thumb.png" 2>/dev/null | cut -d' ' -f1,2)" == "128 128" ]] ||
    fail_case "the thumbnailer's Exec line wrote no 128 x 128 picture of the model"
}
if command -v gio >/dev/null && command -v update-mime-database >/dev/null && command -v update-desktop-database >/dev/null; then
  desktop_session "$work/prefix"
else
  echo "not checked: the desktop session (needs gio, shared-mime-info and desktop-file-utils)"
fi

# Uninstalled: every installed file goes, the files of others in the same
# folders stay, and the desktop no longer offers Vantrel for a PLY.
cp -a "$work/prefix" "$work/removed"
touch "$work/removed/bin/other-tool" "$work/removed/share/applications/other.desktop"
bash "$src/scripts/uninstall" "$build" "$work/removed" >"$work/uninstall.log" 2>&1 ||
  { cat "$work/uninstall.log" >&2; fail_case "uninstall failed"; }
left=$(cd "$work/removed" && find . \( -type f -o -type l \) \( -path '*vantrel*' -o -path './bin/*' -o -path '*/man1/*' \) \
  ! -name other-tool)
[[ -z "$left" ]] || fail_case "uninstall left: $left"
[[ -e "$work/removed/bin/other-tool" && -e "$work/removed/share/applications/other.desktop" ]] ||
  fail_case "uninstall removed another program's files"
if command -v update-desktop-database >/dev/null && [[ -f "$work/removed/share/applications/mimeinfo.cache" ]]; then
  ! grep -q vantrel "$work/removed/share/applications/mimeinfo.cache" || fail_case "the desktop database still names vantrel.desktop"
fi

# Moved elsewhere after installing: the programs still run.
mv "$work/prefix" "$work/moved"
version=$(cd / && "$work/moved/bin/vantrel-convert" --version) || fail_case "the moved vantrel-convert does not run"
[[ "$version" =~ ^vantrel-convert\ [0-9]+(\.[0-9]+)+$ ]] || fail_case "vantrel-convert --version says '$version'"

# Staged for a package: everything under DESTDIR, nothing at the prefix itself.
DESTDIR=$work/stage cmake --install "$build" --prefix "$work/usr" >"$work/stage.log" 2>&1 ||
  { cat "$work/stage.log" >&2; fail_case "cmake --install with DESTDIR failed"; }
check_tree "$work/stage$work/usr"
[[ ! -e "$work/usr" ]] || fail_case "DESTDIR was ignored: files went to $work/usr"

(( failures == 0 )) || { echo "FAIL: $failures install checks" >&2; exit 1; }
echo "ok: prefix, moved prefix and DESTDIR layouts; $version"
