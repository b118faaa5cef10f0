#!/bin/sh
# Builds the libFuzzer targets with clang in BUILD_FOLDER and runs each one
# briefly on a small generated seed corpus. Exits non-zero when a target
# crashes or the build fails.
#
#   tools/run_fuzz.sh BUILD_FOLDER [SECONDS_PER_TARGET]
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_FOLDER [SECONDS_PER_TARGET]" >&2
    exit 2
fi
build=$1
seconds=${2:-20}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cxx=${CXX:-clang++}

cmake -S "$source_dir" -B "$build" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVO_FUZZ=ON -DKORVO_WERROR=ON -DKORVO_BUILD_QT=OFF -DKORVO_BUILD_TESTS=OFF
cmake --build "$build" -j2 --target fuzz_package_index fuzz_firmware_header

work=$build/fuzz-run
rm -rf "$work"
mkdir -p "$work/seeds/fuzz_package_index" "$work/seeds/fuzz_firmware_header" \
    "$work/corpus/fuzz_package_index" "$work/corpus/fuzz_firmware_header" "$work/artifacts"

# Index seeds: the first byte picks the read chunk size, the rest is the index.
seeds=$work/seeds/fuzz_package_index
printf '\007; Paket\r\nZENTRALE=zentrale.bin\r\nFUNK=Firmware\\Funk.BIN\r\nZENTRALEVERSION=1.5\r\nFUNKVERSION=2.10\r\nDEUTSCH=Texte_DE.txt\r\nNL=nl.txt  \r\nZEICHEN=z1.dat\r\nzeichen=z2.dat\r\n' >"$seeds/full"
printf '\001weichensymbole=sym.dat\nWEICHENZUORDNUNG=zu.dat\rWEICHENLISTE=wl.dat' >"$seeds/line_ends"
printf '\003FUNK=f.bin ZENTRALE=z.bin FUNKVERSION=1.1 beta\r\n\304nderung=\200\r\n' >"$seeds/two_keys"
printf '\000' >"$seeds/empty"

# Firmware seeds: a whole valid file, its header alone, a bad header, nothing.
seeds=$work/seeds/fuzz_firmware_header
header='Tarvenholm 40250 Update File Version 1.00'
{
    printf '%s\001\005\022\012\020' "$header"
    block=0
    while [ "$block" -lt 497 ]; do
        printf "\\$(printf '%03o' $((block / 256)))\\$(printf '%03o' $((block % 256)))"
        printf '0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef'
        block=$((block + 1))
    done
} >"$seeds/valid"
printf '%s\002\012\001\001\030' "$header" >"$seeds/header_only"
printf 'tarvenholm 40250 Update File Version 1.00\001\005' >"$seeds/wrong_case"
: >"$seeds/empty"

status=0
for target in fuzz_package_index fuzz_firmware_header; do
    max_len=4096
    [ "$target" = fuzz_firmware_header ] && max_len=34000
    echo "== $target (${seconds}s)"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/$target-" -print_final_stats=1 \
        "$work/corpus/$target" "$work/seeds/$target"; then
        echo "$target failed; reproducer in $work/artifacts" >&2
        status=1
    fi
done
exit $status
