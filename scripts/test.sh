#!/usr/bin/env bash
# Installs what is missing, builds Kelvane with its tests and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KELVANE_BUILD_DIR:-$here/build}"
bash "$here/scripts/build.sh"
rc=0
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@" || rc=$?
if [ "$rc" -ne 0 ] && [ -r "$build/Testing/Temporary/LastTest.log" ]; then
  # The failed checks once more at the very end, where a log cut to its last
  # lines still shows them: each test's failures and where they were found.
  echo
  echo "Failed checks:"
  grep -a -h -E -A1 '^(FAIL!|XPASS) |Received signal|^QFATAL' "$build/Testing/Temporary/LastTest.log" \
    | grep -a -v '^--$' | cut -c1-400 | tail -n 12
fi
exit "$rc"
