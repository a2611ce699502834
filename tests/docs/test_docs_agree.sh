#!/usr/bin/env bash
# The documentation says what the programs do, and cannot drift from them:
# - every option a program's --help prints is in its manual page and in the
#   user's documentation (the README and the pages in docs/ it links);
# - every option a manual page describes (its OPTIONS entries), and every
#   option the documentation names, is one a program accepts (given it, the
#   program does not answer "unknown option");
# - every key of the viewer that `vantrel --help` lists is in the manual
#   page and the README, scene mode's and model mode's alike, and model
#   mode's are in vantrel-view's --help and manual page too;
# - paths are written relative to the install prefix (<prefix>, PREFIX), not
#   as one prefix's absolute folders;
# - the documentation's tables stay readable: no cell longer than
#   kMaxCellChars characters.
set -euo pipefail
src=${VANTREL_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
source "$src/scripts/lib/checks.sh"
build=${VANTREL_BINARY_DIR:-$src/build}
declare -A bin=(
  [vantrel]=$build/vantrel
  [vantrel-convert]=$build/tools/convert/vantrel-convert
  [vantrel-view]=$build/tools/view/vantrel-view
  [vantrel-thumbnail]=$build/tools/thumbnail/vantrel-thumbnail
)
programs=(vantrel vantrel-convert vantrel-view vantrel-thumbnail)
# Options of other commands that the README shows (cmake, ctest, GoogleTest,
# the not-installed scene generator, the other viewer in the benchmark,
# install-deps).
others=(--test-dir -R --output-on-failure --gtest_filter --prefix --build --target --install --triangles --ply
  --obj --stl --output --resolution --interaction-test-play --camera-azimuth-angle --for -j --help-keys)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# man_text PAGE: the page's source with roff's escaped dashes made plain.
man_text() { sed -e 's/\\-/-/g' -e 's/\\(mu/x/g' "$1"; }

# long_options: the --options in standard input.
long_options() { grep -oE -- '--[a-z][a-z0-9_-]*[a-z0-9]' | sort -u || true; }

# help_options PROGRAM: the options its --help prints: every --option in it,
# and the one-letter ones that begin a line of its option list.
help_options() {
  local text
  text=$("${bin[$1]}" --help)
  { long_options <<<"$text"; grep -oE '^ +-[a-zA-Z]\b' <<<"$text" | tr -d ' ' || true; } | sort -u
}

# man_options PAGE: the options its OPTIONS entries (.TP, then the tag) name.
man_options() {
  man_text "$1" | awk '/^\.SH/ {in_options = ($2 == "OPTIONS")} in_options && tag {print; tag = 0}
    in_options && /^\.TP/ {tag = 1}' | grep -oE -- '(^|[ "])--?[a-zA-Z][a-z0-9-]*' | tr -d ' "' | sort -u || true
}

# accepts PROGRAM OPTION: the program does not call OPTION unknown. The
# option comes first, --help after it: a known flag then prints the help, an
# option that takes a value takes "--help" and says what is wrong with it.
accepts() {
  local err
  err=$(cd "$work" && env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=offscreen timeout 20 "${bin[$1]}" "$2" --help 2>&1 >/dev/null) || true
  ! grep -qiE "unknown option|unrecognized option" <<<"$err"
}

# in_words TEXT WORD: WORD appears in TEXT as a whole word (options and keys).
in_words() { grep -qE -- "(^|[^A-Za-z0-9-])$(sed 's/[+]/\\+/g' <<<"$2")([^A-Za-z0-9-]|$)" <<<"$1"; }

readme=$(cat "$src/README.md")
docs=$(cat "$src/README.md" "$src"/docs/*.md)

# ---- options ---------------------------------------------------------------
for p in "${programs[@]}"; do
  page=$src/docs/man/$p.1
  [[ -f "$page" ]] || { fail_case "$p has no manual page docs/man/$p.1"; continue; }
  man=$(man_text "$page")
  for opt in $(help_options "$p"); do
    in_words "$man" "$opt" || fail_case "$p --help prints $opt; man $p does not"
    in_words "$docs" "$opt" || fail_case "$p --help prints $opt; neither the README nor docs/ does"
  done
  for opt in $(man_options "$page"); do
    accepts "$p" "$opt" || fail_case "man $p describes $opt; $p calls it unknown"
  done
done
for opt in $(long_options <<<"$docs"); do
  known=0
  for o in "${others[@]}"; do [[ "$opt" == "$o" ]] && known=1; done
  for p in "${programs[@]}"; do ((known)) || ! accepts "$p" "$opt" || known=1; done
  ((known)) || fail_case "the documentation names $opt, which none of the programs accepts"
done

# ---- keys ------------------------------------------------------------------
# keys_of MODE: the keys vantrel --help lists for scene or model mode (the
# key column of the lines between that mode's heading and the next blank line).
keys_of() {
  "${bin[vantrel]}" --help | awk -v mode="$1" '
    /^Without options/ {section = "scene"; next}
    /^With --model/ {section = "model"; next}
    /^$/ {if (listing) section = ""; listing = 0}
    section == mode && /^  [^ -]/ {listing = 1; split($0, cols, /   +/); print cols[1]}' |
    grep -oE '\b(F12|Home|Escape|[A-Z])\b' | sort -u
}
# section FILE START END: the lines of FILE from the one matching START up to
# the next one matching END.
section() { awk -v s="$2" -v e="$3" '$0 ~ s {on = 1; print; next} on && $0 ~ e {on = 0} on' "$1"; }

scene_keys=$(keys_of scene)
model_keys=$(keys_of model)
[[ -n "$scene_keys" && -n "$model_keys" ]] || fail_case "vantrel --help lists no keys"
readme_scene=$(section "$src/README.md" '^### Scene mode' '^##')
readme_model=$(section "$src/README.md" '^### Model mode' '^##')
man_scene=$(man_text "$src/docs/man/vantrel.1" | section /dev/stdin '^\.SH CONTROLS \(SCENE' '^\.SH')
man_model=$(man_text "$src/docs/man/vantrel.1" | section /dev/stdin '^\.SH CONTROLS \(MODEL' '^\.SH')
view_help=$("${bin[vantrel-view]}" --help)
view_man=$(man_text "$src/docs/man/vantrel-view.1")
for key in $scene_keys; do
  in_words "$readme_scene" "$key" || fail_case "scene mode's key $key is not in the README's Controls"
  in_words "$man_scene" "$key" || fail_case "scene mode's key $key is not in man vantrel"
done
for key in $model_keys; do
  in_words "$readme_model" "$key" || fail_case "model mode's key $key is not in the README's Controls"
  in_words "$man_model" "$key" || fail_case "model mode's key $key is not in man vantrel"
  in_words "$view_help" "$key" || fail_case "model mode's key $key is not in vantrel-view --help"
  in_words "$view_man" "$key" || fail_case "model mode's key $key is not in man vantrel-view"
done
# The keys vantrel --help names beside the drags and the wheel, not in its
# key column: there first, then in vantrel-view's help and manual page.
model_help=$("${bin[vantrel]}" --help | sed -n '/^With --model/,/^$/p')
for key in arrows "Page Up" "Page Down" "+ and -"; do
  grep -qF -- "$key" <<<"$model_help" || fail_case "vantrel --help's model mode no longer names $key"
  grep -qF -- "$key" <<<"$view_help" || fail_case "model mode's key $key is not in vantrel-view --help"
  grep -qF -- "$key" <<<"$view_man" || fail_case "model mode's key $key is not in man vantrel-view"
done

# ---- tables ----------------------------------------------------------------
kMaxCellChars=300
while IFS= read -r hit; do
  fail_case "a table cell of more than $kMaxCellChars characters: $hit"
done < <(cd "$src" && awk -F'|' -v max="$kMaxCellChars" '/^\|/ {for (i = 2; i < NF; i++) if (length($i) > max) {
  print FILENAME ":" FNR; break}}' README.md docs/*.md)

# ---- paths -----------------------------------------------------------------
# Installed files are under the prefix the user chose: the docs say
# <prefix>/share/vantrel (or PREFIX), never one prefix's folder.
while IFS= read -r hit; do
  fail_case "a path fixed to one prefix: $hit"
done < <(cd "$src" && grep -nE '/usr(/local)?/(bin|share)/(vantrel|man|thumbnailers|applications|mime)' README.md docs/*.md docs/man/*.1 || true)

((failures == 0)) || { echo "FAIL: $failures places where the documentation and the programs disagree" >&2; exit 1; }
echo "ok: options, keys and paths of ${programs[*]} agree with their manual pages, the README and docs/"
