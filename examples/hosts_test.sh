#!/usr/bin/env bash
# What the example hosts tell a user about unusable input: examples/hosts_test.sh BIN_DIR
set -uo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/footfall-simulate" "$work" >/dev/null || { echo "footfall-simulate failed"; exit 1; }

failed=0
# expect NAME STATUS PATTERN COMMAND...: the command exits with STATUS and its standard error
# holds PATTERN (an extended regular expression; empty: anything).
expect() {
  local name=$1 status=$2 pattern=$3
  shift 3
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -ne "$status" ] || { [ -n "$pattern" ] && ! grep -Eq -- "$pattern" "$work/err"; }; then
    echo "FAILED $name: exit $got (expected $status), standard error:"
    sed 's/^/  /' "$work/err"
    failed=$((failed + 1))
  fi
}

printf 'hi\n' >"$work/short.bin"
head -c 4096 /dev/zero >"$work/zeros.bin"
mkdir "$work/folder"
odd="$work/caf$(printf '\351').bin"
cp "$work/walk-right.bin" "$odd"

expect "missing file" 1 "nothere.bin: missing" "$bin/footfall-walk" "$work/nothere.bin"
expect "folder" 1 "folder: unreadable" "$bin/footfall-walk" "$work/folder"
expect "short file" 1 "short.bin: not a recording" "$bin/footfall-walk" "$work/short.bin"
expect "no header block" 1 "zeros.bin: not a recording" "$bin/footfall-run" "$work/zeros.bin"
expect "same file twice" 1 "walk-left.bin: given twice" \
  "$bin/footfall-walk" "$work/walk-left.bin" "$work/./walk-left.bin"
expect "run names its feet" 0 "left foot: .*run-left.bin, right foot: .*run-right.bin" \
  "$bin/footfall-run" "$work/run-left.bin" "$work/run-right.bin"
expect "one running foot" 1 "one foot, taken as the right foot: .*zeros.bin" \
  "$bin/footfall-run" "$work/zeros.bin"
expect "file name that is not UTF-8" 0 "" "$bin/footfall-walk" "$odd"
if ! grep -q "caf$(printf '\357\277\275').bin" "$work/out"; then
  echo "FAILED file name that is not UTF-8: the report does not name it with U+FFFD"
  failed=$((failed + 1))
fi
for frequency in 4294967297 1e9 256.9 0 -5 "256 Hz"; do
  printf 'fs %s\n0 0 1 0 0 0\n' "$frequency" >"$work/samples.txt"
  expect "fs $frequency" 1 'whole number of Hz' "$bin/footfall-track" "$work/samples.txt"
done

if [ "$failed" -ne 0 ]; then
  echo "$failed host checks failed"
  exit 1
fi
echo "every host check passed"
