#!/usr/bin/env bash
# scripts/install-deps on a machine where nothing is installed, with apt-get, dpkg-query and
# sudo replaced by stand-ins that record what they are asked: the demo set holds what the
# demo needs and none of the test tools, the test set the rest; one line is printed and
# apt-get's output lands in the log the line names; a failure points to that log.
set -euo pipefail
src=$1 work=$2
rm -rf "$work"; mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'SHIM'
#!/bin/sh
exit 1
SHIM
cat >"$work/bin/apt-get" <<'SHIM'
#!/bin/sh
echo "Reading package lists... (apt-get $*)"
echo "Setting up something"
if [ "$1" = install ]; then echo "$*" >"$RECORD"; fi
[ -z "${APT_FAILS:-}" ]
SHIM
cat >"$work/bin/sudo" <<'SHIM'
#!/bin/sh
exec "$@"
SHIM
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH"
fail() { echo "FAIL: $*" >&2; exit 1; }

run() {  # run SET: output in $work/out, apt-get's install line in $work/record
  rm -f "$work/record"
  RECORD=$work/record SETUP_LOGS=$work/logs "$src/scripts/install-deps" "$@" >"$work/out" 2>&1
}

run demo || fail "install-deps demo failed: $(cat "$work/out")"
demo=" $(cat "$work/record") "
for p in libzip-dev libpugixml-dev libqpdf-dev libcurl4-openssl-dev cmake build-essential libedit-dev; do
  [[ $demo == *" $p "* ]] || fail "the demo set lacks $p"
done
for p in clang valgrind python3-cryptography-vectors libgtest-dev libbenchmark-dev; do
  [[ $demo != *" $p "* ]] || fail "the demo set installs $p"
done
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "more than one line of output: $(cat "$work/out")"
grep -q "log: $work/logs/install-deps.log" "$work/out" || fail "the line does not name the log: $(cat "$work/out")"
grep -q "Setting up something" "$work/logs/install-deps.log" || fail "apt-get's output is not in the log"

run test || fail "install-deps test failed: $(cat "$work/out")"
tests=" $(cat "$work/record") "
for p in clang valgrind python3-cryptography-vectors libgtest-dev libbenchmark-dev libzip-dev; do
  [[ $tests == *" $p "* ]] || fail "the test set lacks $p"
done

if APT_FAILS=1 run demo; then fail "a failing apt-get passed"; fi
grep -q "see $work/logs/install-deps.log" "$work/out" || fail "the failure does not point to the log: $(cat "$work/out")"
echo "install-deps sets: ok"
