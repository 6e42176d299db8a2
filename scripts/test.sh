#!/usr/bin/env bash
# Installs what is missing, builds Kelvane with its tests and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
ctest --test-dir "${KELVANE_BUILD_DIR:-$here/build}" --output-on-failure --parallel "$(nproc)" "$@"
