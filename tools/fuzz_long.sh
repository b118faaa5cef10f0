#!/bin/sh
# Runs every libFuzzer target for MINUTES minutes each (default 5) and prints
# runs and crashes per target: the figures in the README.
#
#   tools/fuzz_long.sh [MINUTES] [BUILD_FOLDER]   (default build-fuzz)
set -eu
minutes=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build-fuzz}
exec "$root/tools/run_fuzz.sh" "$build" $((minutes * 60))
