# How a test script reports a failed check and picks the cases of its table.
# Source it (scripts/lib/test-env.sh does, for the scripts that drive the
# programs).
#   fail MESSAGE       the check failed: "FAIL: MESSAGE" on standard error,
#                      then the last lines of the viewer viewer_start started,
#                      when there is one, and the script ends with status 1
#   fail_case MESSAGE  one case of a table failed: "FAIL: MESSAGE", counted
#                      in $failures, and the table goes on
#   case_wanted NAME   whether the table runs the case NAME: every case, or
#                      with VANTREL_CASE=NAME that one alone (and the cases
#                      the script lists in $always_run, which others need)
#   case_filter_used   after the table: fails when VANTREL_CASE named no case
#   says, png, run_in  a file holds a text, a file is a PNG, a program run in
#                      a folder with its status and output kept (below)
#   run_named_cases LAST_LINE
#                      the table $cases of rows GROUP|NAME, each NAME a
#                      function of the script that returns 0 (ok), 77
#                      (skipped, saying $why) or else (failed, saying $why):
#                      the rows case_wanted picks, then LAST_LINE when every
#                      one passed, or status 1
failures=0
always_run=()
case_found=0

fail() {
  echo "FAIL: $*" >&2
  if [[ -n "${VIEWER_LOG:-}" ]]; then
    echo "--- standard output (last lines):" >&2
    tail -n 20 "$VIEWER_LOG" >&2 || true
  fi
  if [[ -n "${VIEWER_ERRLOG:-}" && "$VIEWER_ERRLOG" != "${VIEWER_LOG:-}" ]]; then
    echo "--- standard error (last lines):" >&2
    tail -n 20 "$VIEWER_ERRLOG" >&2 || true
  fi
  exit 1
}

fail_case() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

case_wanted() {
  [[ "$1" != "${VANTREL_CASE:-}" ]] || case_found=1
  [[ -z "${VANTREL_CASE:-}" || "$1" == "$VANTREL_CASE" ]] && return 0
  local always
  for always in "${always_run[@]}"; do [[ "$1" == "$always" ]] && return 0; done
  return 1
}

case_filter_used() {
  [[ -z "${VANTREL_CASE:-}" ]] || ((case_found)) || fail "no case of this script is named $VANTREL_CASE"
}

run_named_cases() {
  local row group name result
  for row in "${cases[@]}"; do
    IFS='|' read -r group name <<<"$row"
    case_wanted "$name" || continue
    why=""
    result=0
    "$name" || result=$?
    case $result in
      0) echo "ok: $group: $name" ;;
      77) echo "skipped: $group: $name: $why" ;;
      *) fail_case "$group: $name: $why" ;;
    esac
  done
  case_filter_used
  ((failures == 0)) || { echo "FAIL: $failures cases" >&2; exit 1; }
  echo "$1"
}

# says FILE TEXT: FILE holds TEXT, as it is (no pattern).
says() { grep -qF -- "$2" "$1"; }

# png FILE: FILE begins as a PNG does.
png() { [[ $(head -c 8 "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]]; }

# run_in DIR PROGRAM ARGS...: PROGRAM run in DIR (for at most 120 s), its
# status in $st, its output in DIR/out.txt and DIR/err.txt.
run_in() {
  local dir=$1
  shift
  st=0
  (cd "$dir" && exec timeout 120 "$@") >"$dir/out.txt" 2>"$dir/err.txt" || st=$?
}
