#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs all tests, then the fuzz targets for a short while.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
build="$root/build-test"
cmake -S "$root" -B "$build" -DKORVO_SANITIZE=ON -DKORVO_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
(cd "$build" && ctest --output-on-failure -j"$(nproc)")
if [ -x "$root/tools/run_fuzz.sh" ]; then
    "$root/tools/run_fuzz.sh" "$root/build-fuzz"
fi
