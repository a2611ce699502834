# The runner of the tables that spoil the sample scene (test_bad_inputs.sh,
# test_hostile_inputs.sh). Source it after test-env.sh, fill $cases with rows
# NAME|SETUP|MESSAGE|CHECK and call run_scene_cases WHAT. Each row copies
# data/'s scene to $work/NAME, runs SETUP there (eval), starts the viewer in
# it and checks that it draws frames within $case_start_limit seconds, ends
# with status 0 on Escape, printed MESSAGE (a fixed string), and that CHECK
# NAME (a function run in the folder, when given) holds. VANTREL_CASE=NAME
# runs one row (scripts/lib/checks.sh).
# What a script may add:
#   case_limit_kb[NAME]  an address-space limit (kB) for that row's viewer,
#                        soft, so that the shell can raise it back
#   skip_case NAME       a function: status 0 skips the row, saying $why
#   after_case NAME      a function run once the row passed its checks, with
#                        $peak_kb the viewer's peak resident memory: a
#                        non-zero status fails the row, saying $why
case_start_limit=60
declare -A case_limit_kb=()
results=()

# run_scene_case NAME SETUP MESSAGE CHECK: one row; status 1 when it failed.
run_scene_case() {
  local name=$1 setup=$2 message=$3 check=$4 dir="$work/$1" limit=${case_limit_kb[$1]:-}
  why=""
  if declare -F skip_case >/dev/null && skip_case "$name"; then
    results+=("$name: skipped ($why)")
    return 0
  fi
  mkdir "$dir"
  cp "$data/World.obj" "$data/tex2.bmp" "$data/vshader.sh" "$data/emptyshader.sh" "$data/shader.sh" "$dir"
  (cd "$dir" && eval "$setup") || { results+=("$name: FAIL (setup)"); return 1; }
  local out="$work/$name.out" err="$work/$name.err" status=0
  peak_kb=0
  [[ -z "$limit" ]] || ulimit -Sv "$limit"
  viewer_start "$dir" "$out" "$err"
  [[ -z "$limit" ]] || ulimit -Sv unlimited
  if viewer_wait_frames 5 "$case_start_limit"; then
    peak_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$VIEWER_PID/status" 2>/dev/null || echo 0)
    viewer_quit || status=$?
  else
    viewer_cleanup
    why="drew no frames within ${case_start_limit}s"
  fi
  [[ -z "$why" && $status -ne 0 ]] && why="ended with status $status"
  [[ -z "$why" ]] && ! grep -qF -- "$message" "$out" && why="no line '$message'"
  [[ -z "$why" && -n "$check" ]] && ! (cd "$dir" && "$check" "$name") && why="$check failed"
  if [[ -z "$why" ]] && declare -F after_case >/dev/null && ! after_case "$name"; then
    why=${why:-after_case failed}
  fi
  if [[ -n "$why" ]]; then
    results+=("$name: FAIL ($why)")
    { echo "--- $name: $why; last output:"; grep -v '^[0-9.]*$' "$out" | tail -n 15; echo "--- standard error:"; tail -n 15 "$err"; } >&2
    return 1
  fi
  results+=("$name: ok${peak_kb:+ (peak $peak_kb kB)}")
}

# run_scene_cases WHAT: the rows of $cases that case_wanted picks, each
# result, and a last line: "ok: N WHAT cases", or FAIL and status 1.
run_scene_cases() {
  local row name setup message check ran=0
  local known=0
  for row in "${cases[@]}"; do [[ "${row%%|*}" != "${VANTREL_CASE:-}" ]] || known=1; done
  [[ -z "${VANTREL_CASE:-}" ]] || ((known)) || fail "no $1 case is named $VANTREL_CASE"
  for row in "${cases[@]}"; do
    IFS='|' read -r name setup message check <<<"$row"
    case_wanted "$name" || continue
    ran=$((ran + 1))
    run_scene_case "$name" "$setup" "$message" "$check" || failures=$((failures + 1))
  done
  printf '%s\n' "${results[@]}"
  ((failures == 0)) || { echo "FAIL: $failures of $ran $1 cases" >&2; exit 1; }
  echo "ok: $ran $1 cases"
}
