#!/usr/bin/env bash
# scripts/run-sanitized-tests on small CTest projects: a test whose only
# fault is the leak check's crashing thread runs again and its second run
# decides; a test that failed in any other way fails the run unrepeated.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

tracer='echo "Tracer caught signal 11: addr=0x1a70 pc=0x1 sp=0x2"; echo "==1==LeakSanitizer has encountered a fatal error."'

# A project of one test, NAME, whose body BODY runs in bash; every run
# appends a line to $work/NAME.runs.
project() {
  local name=$1 body=$2 dir=$work/$1
  mkdir -p "$dir/src"
  cat >"$dir/src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(rerun NONE)
enable_testing()
add_test(NAME $name COMMAND bash -c [==[echo run >>"$work/$name.runs"; runs=\$(wc -l <"$work/$name.runs"); $body]==])
EOF
  cmake -S "$dir/src" -B "$dir/build" >/dev/null || exit 1
}

# case NAME BODY EXPECTED_STATUS EXPECTED_RUNS
check() {
  local name=$1 body=$2 want_status=$3 want_runs=$4 got runs
  project "$name" "$body"
  bash "$root/scripts/run-sanitized-tests" "$work/$name/build" 1 >"$work/$name.out" 2>&1
  got=$?
  runs=$(wc -l <"$work/$name.runs")
  if [[ ($want_status == 0 && $got != 0) || ($want_status != 0 && $got == 0) || $runs != "$want_runs" ]]; then
    echo "FAIL $name: status $got, $runs runs (wanted status ${want_status/1/non-zero}, $want_runs runs)"
    sed 's/^/    /' "$work/$name.out"
    status=1
  else
    echo "ok   $name"
  fi
}

check passes 'exit 0' 0 1
check tracer_once "if ((runs == 1)); then $tracer; exit 1; fi" 0 2
check tracer_always "$tracer; exit 1" 1 2
check failed_and_tracer "echo '[  FAILED  ] A.B'; $tracer; exit 1" 1 1
check asan_report_and_tracer "echo '==1==ERROR: AddressSanitizer: heap-use-after-free'; $tracer; exit 1" 1 1
check plain_failure 'echo "expected 1, got 2"; exit 1' 1 1

if ! grep -q 'tracer_once' "$work/tracer_once.out"; then
  echo "FAIL tracer_once: the rerun does not name the test"
  status=1
fi
exit $status
