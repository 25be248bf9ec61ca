#!/usr/bin/env bash
# What the example hosts tell a user about unusable input and output: examples/hosts_test.sh BIN_DIR
set -uo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/footfall-simulate" "$work" >/dev/null || { echo "footfall-simulate failed"; exit 1; }

failed=0
fail() {
  echo "FAILED $1"
  failed=$((failed + 1))
}
# expect NAME STATUS PATTERN COMMAND...: the command exits with STATUS and its standard error
# holds PATTERN (an extended regular expression; empty: anything). Its standard output is left in
# $work/out.
expect() {
  local name=$1 status=$2 pattern=$3
  shift 3
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -ne "$status" ] || { [ -n "$pattern" ] && ! grep -Eq -- "$pattern" "$work/err"; }; then
    fail "$name: exit $got (expected $status), standard error:"
    sed 's/^/  /' "$work/err"
  fi
}
# limited KB COMMAND...: runs the command with files limited to KB kilobytes, as on a nearly full
# disk: a write beyond the limit fails instead of ending the program.
limited() {
  (
    trap '' XFSZ
    ulimit -f "$1"
    shift
    exec "$@"
  )
}

printf 'hi\n' >"$work/short.bin"
head -c 4096 /dev/zero >"$work/zeros.bin"
mkdir "$work/folder"
# The simulated header's gyroscope block starts at byte 117; an unknown kind (byte 120) drops it.
cp "$work/walk-right.bin" "$work/no-gyro.bin"
printf '\177' | dd of="$work/no-gyro.bin" bs=1 seek=120 conv=notrunc 2>/dev/null

# A Bluetooth time-packet block (group 3, kind 24) after the simulated header's last block (byte
# 166): the first recording then synchronises by packets that neither recording holds.
cp "$work/walk-left.bin" "$work/ble-sync.bin"
printf 'QX\003\030\005\060\000\144\000\010\000\000' | dd of="$work/ble-sync.bin" bs=1 seek=166 conv=notrunc 2>/dev/null

expect "missing file" 1 "nothere.bin: missing" "$bin/footfall-walk" "$work/nothere.bin"
expect "folder" 1 "folder: unreadable" "$bin/footfall-walk" "$work/folder"
expect "device" 1 "/dev/null: unreadable: it is a device" "$bin/footfall-run" /dev/null
expect "short file" 1 "short.bin: not a recording" "$bin/footfall-walk" "$work/short.bin"
expect "no header block" 1 "zeros.bin: not a recording" "$bin/footfall-run" "$work/zeros.bin"
expect "short pipe" 1 "/dev/stdin: not a recording: it ended within its 512-byte header page" \
  "$bin/footfall-walk" /dev/stdin < <(cat "$work/short.bin")
expect "walk without gyroscope" 1 "no-gyro.bin: no gyroscope signal" "$bin/footfall-walk" "$work/no-gyro.bin"
expect "run without gyroscope" 1 "E0999: .*no-gyro.bin: no gyroscope signal" \
  "$bin/footfall-run" "$work/run-left.bin" "$work/no-gyro.bin"
expect "no time packets to synchronise by" 1 "walk-right.bin: no Bluetooth time packets" \
  "$bin/footfall-walk" "$work/ble-sync.bin" "$work/walk-right.bin"
expect "track, missing file" 1 "nothere.txt" "$bin/footfall-track" "$work/nothere.txt"
expect "same file twice" 1 "walk-left.bin: given twice" \
  "$bin/footfall-walk" "$work/walk-left.bin" "$work/./walk-left.bin"
expect "run names its feet" 0 "left foot: .*run-left.bin, right foot: .*run-right.bin" \
  "$bin/footfall-run" "$work/run-left.bin" "$work/run-right.bin"
expect "one running foot" 1 "one foot, taken as the right foot: .*zeros.bin" \
  "$bin/footfall-run" "$work/zeros.bin"
# Given right foot first, the walk still finds the sides and says which file is which.
expect "walk names its feet" 0 "left foot: .*walk-left.bin, right foot: .*walk-right.bin" \
  "$bin/footfall-walk" "$work/walk-right.bin" "$work/walk-left.bin"
expect "walk with a foot length" 0 "" "$bin/footfall-walk" --foot-length 28 "$work/walk-left.bin" \
  "$work/walk-right.bin"
grep -q '"maxHC_L"' "$work/out" || fail "a foot length adds no clearance parameter"
for length in 28cm 0 -28 inf 1e39; do
  expect "foot length $length" 2 "^usage" "$bin/footfall-walk" --foot-length "$length" "$work/walk-left.bin"
done
for host in walk run track simulate; do
  expect "$host --help" 0 "" "$bin/footfall-$host" --help
  grep -q "^usage: footfall-$host" "$work/out" || fail "$host --help prints no usage on standard output"
  expect "$host without arguments" 2 "^usage: footfall-$host" "$bin/footfall-$host"
  if [ -w /dev/full ] && "$bin/footfall-$host" --help >/dev/full 2>/dev/null; then
    fail "$host --help exits 0 when its usage cannot be written"
  fi
done

odd="$work/caf$(printf '\351').bin"
cp "$work/walk-right.bin" "$odd"
if "$bin/footfall-walk" "$odd" >"$work/odd.json" 2>/dev/null; then
  grep -q "caf$(printf '\357\277\275').bin" "$work/odd.json" || fail "the report does not name a non-UTF-8 file with U+FFFD"
else
  fail "a file name that is not UTF-8 gives no report"
fi

# A named pipe and /dev/stdin are read once, and give the report of the file.
"$bin/footfall-walk" "$work/walk-left.bin" "$work/walk-right.bin" >"$work/walk.json" 2>/dev/null
mkdir "$work/pipes"
mkfifo "$work/pipes/walk-left.bin" "$work/pipes/walk-right.bin"
for foot in left right; do
  cat "$work/walk-$foot.bin" >"$work/pipes/walk-$foot.bin" &
done
expect "walk from named pipes" 0 "" timeout 30 "$bin/footfall-walk" "$work/pipes/walk-left.bin" \
  "$work/pipes/walk-right.bin"
# A writer whose pipe the host never opened would wait for ever.
kill $(jobs -p) 2>/dev/null
wait
cmp -s "$work/out" "$work/walk.json" || fail "named pipes do not give the report of their files"
"$bin/footfall-run" "$work/run-right.bin" 2>/dev/null | sed 's/"run-right.bin"/"stdin"/' >"$work/run.json"
expect "run from /dev/stdin" 0 "" timeout 60 "$bin/footfall-run" /dev/stdin < <(cat "$work/run-right.bin")
cmp -s "$work/out" "$work/run.json" || fail "/dev/stdin on a pipe does not give the report of its file"

# Output that does not arrive whole is a failure, said on standard error.
to_full() { "$@" >/dev/full; }
to_closed() { "$@" >&-; }
for output in full closed; do
  for host in walk run; do
    expect "$host, output $output" 1 "report could not be written to standard output" \
      "to_$output" "$bin/footfall-$host" "$work/$host-left.bin" "$work/$host-right.bin"
  done
  expect "track, output $output" 1 "output could not be written to standard output" \
    "to_$output" "$bin/footfall-track" "$work/walk-right-samples.txt"
done
expect "walk on a nearly full disk" 1 "report could not be written .*File too large" \
  limited 8 "$bin/footfall-walk" "$work/walk-left.bin" "$work/walk-right.bin"
# Each recording fits in 300 kB, the sample stream does not: the recordings stay, the stream goes.
mkdir "$work/full"
expect "simulate on a nearly full disk" 1 "cannot write .*/walk-right-samples.txt: File too large" \
  limited 300 "$bin/footfall-simulate" "$work/full"
cmp -s "$work/full/walk-right.bin" "$work/walk-right.bin" || fail "simulate lost a file it had written"
[ ! -e "$work/full/walk-right-samples.txt" ] || fail "simulate left a partial file"

for frequency in 4294967297 1e9 256.9 0 -5 "256 Hz"; do
  printf 'fs %s\n0 0 1 0 0 0\n' "$frequency" >"$work/samples.txt"
  expect "fs $frequency" 1 'whole number of Hz' "$bin/footfall-track" "$work/samples.txt"
done
# Malformed sample lines are refused with their own line number, also after a long comment.
long_comment="# $(printf '%*s' 600 '' | tr ' ' x)"
for line in "0 0 1 0 0 0 junk" "0 0 1 0 0 0 0 0 1 0" "0 0 1 0 0" "0 0 1 nan 0 0" "0 0 1 0 0 0,"; do
  printf 'fs 100\n%s\n0 0 1 0 0 0\n%s\n' "$long_comment" "$line" >"$work/samples.txt"
  expect "sample line '$line'" 1 '^footfall-track: line 4: expected 6 or 9 finite numbers' \
    "$bin/footfall-track" "$work/samples.txt"
done
# A NUL byte neither ends a line nor hides what follows it.
printf 'fs 100\n0 0 1 0 0 0\0 junk\n0 0 1 0 0 0\n' >"$work/samples.txt"
expect "sample line with a NUL byte" 1 '^footfall-track: line 2: expected 6 or 9 finite numbers' \
  "$bin/footfall-track" "$work/samples.txt"
printf 'fs 100\n0 0 1 0 0 0 %s\n' "$(printf '%*s' 600 '' | tr ' ' 0)" >"$work/samples.txt"
expect "long sample line" 1 '^footfall-track: line 2: longer than 511 characters' \
  "$bin/footfall-track" "$work/samples.txt"

if [ "$failed" -ne 0 ]; then
  echo "$failed host checks failed"
  exit 1
fi
echo "every host check passed"
