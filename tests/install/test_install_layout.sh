#!/usr/bin/env bash
# cmake --install as a user or a packager runs it: into a prefix of their
# choosing, and staged under DESTDIR. Every program lands in bin/ and runs
# from there, the scene and shaders in share/vantrel/ as they are in data/,
# a compressed manual page per page in docs/man/, copyright and changelog in
# share/doc/vantrel/; nothing points back into the build tree.
set -euo pipefail
src=$VANTREL_SOURCE_DIR
build=$VANTREL_BINARY_DIR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# check_tree ROOT: the installed layout under ROOT (a prefix).
check_tree() {
  local root=$1 f page name
  for f in vantrel vantrel-convert vantrel-view; do
    [[ -x "$root/bin/$f" ]] || fail "$root/bin/$f is missing or not executable"
  done
  for f in World.obj tex2.bmp vshader.sh emptyshader.sh shader.sh; do
    cmp -s "$src/data/$f" "$root/share/vantrel/$f" || fail "$root/share/vantrel/$f differs from data/$f"
  done
  [[ ! -e "$root/share/vantrel/debug.txt" ]] || fail "a run's debug.txt was installed"
  for page in "$src"/docs/man/*.1; do
    name=$(basename "$page")
    gzip -dc "$root/share/man/man1/$name.gz" 2>/dev/null | cmp -s - "$page" ||
      fail "$root/share/man/man1/$name.gz is missing or is not docs/man/$name compressed"
  done
  [[ -s "$root/share/doc/vantrel/copyright" ]] || fail "no copyright file"
  gzip -dc "$root/share/doc/vantrel/changelog.gz" 2>/dev/null | head -n1 | grep -q "^vantrel (" ||
    fail "no changelog.gz with a vantrel entry"
  for f in "$root"/bin/*; do
    if readelf -d "$f" 2>/dev/null | grep -q "$build"; then fail "$f points into the build tree"; fi
  done
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
check_tree "$work/prefix"

# Moved elsewhere after installing: the programs still run.
mv "$work/prefix" "$work/moved"
version=$(cd / && "$work/moved/bin/vantrel-convert" --version) || fail "the moved vantrel-convert does not run"
[[ "$version" =~ ^vantrel-convert\ [0-9]+(\.[0-9]+)+$ ]] || fail "vantrel-convert --version says '$version'"

# Staged for a package: everything under DESTDIR, nothing at the prefix itself.
DESTDIR=$work/stage cmake --install "$build" --prefix "$work/usr" >"$work/stage.log" 2>&1 ||
  { cat "$work/stage.log" >&2; fail "cmake --install with DESTDIR failed"; }
check_tree "$work/stage$work/usr"
[[ ! -e "$work/usr" ]] || fail "DESTDIR was ignored: files went to $work/usr"

(( failures == 0 )) || { echo "FAIL: $failures install checks" >&2; exit 1; }
echo "ok: prefix, moved prefix and DESTDIR layouts; $version"
