#!/bin/sh
# Builds the libFuzzer targets with clang in BUILD_FOLDER and runs each one
# briefly on a small generated seed corpus, then prints runs and crashes per
# target. Exits non-zero when a target crashes or the build fails.
#
#   tools/run_fuzz.sh BUILD_FOLDER [SECONDS_PER_TARGET]   (default 5)
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_FOLDER [SECONDS_PER_TARGET]" >&2
    exit 2
fi
build=$1
seconds=${2:-5}
targets="fuzz_package_index fuzz_firmware_header fuzz_language_file fuzz_data_files fuzz_settings_file
    fuzz_device_constants fuzz_cli_options fuzz_link_receive fuzz_lbserver_lines"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cxx=${CXX:-clang++}

cmake -S "$source_dir" -B "$build" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVO_FUZZ=ON -DKORVO_WERROR=ON -DKORVO_BUILD_QT=OFF -DKORVO_BUILD_TESTS=OFF
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $targets

work=$build/fuzz-run
rm -rf "$work"
mkdir -p "$work/artifacts" "$work/logs"
for target in $targets; do
    mkdir -p "$work/seeds/$target" "$work/corpus/$target"
done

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

# Language file seeds: the first byte says whether the file was cut at its bound.
seeds=$work/seeds/fuzz_language_file
printf '\0001A: Stop\r\n05:\r\nff: \344\366\374 \337!\r\n' >"$seeds/windows1252"
printf '\000\357\273\27701: Gr\303\274\303\237e\r02: \303\204RGER\n' >"$seeds/utf8_mark_lone_cr"
printf '\001\377\3760\0001\000:\000 \000A\000\r\000\n\000' >"$seeds/utf16_cut"
printf '\00001: EINS\r\nkaputt\r\n02: ZWEI\r\n' >"$seeds/malformed"

# Data file seeds: the first byte picks the block (0 symbols, 1 assignment,
# 2 turnout list, 3 character); with bit 7 set a short input is filled up to
# the block's size.
seeds=$work/seeds/fuzz_data_files
printf '\203\001\002\020\021\022\023\024\025\026\027' >"$seeds/character"
printf '\003\377\377\001\002\003\004\005\006\007\010' >"$seeds/character_outside"
printf '\202\001\001\002\002' >"$seeds/turnout_list"
printf '\200' >"$seeds/symbols"
printf '\001\001\000' >"$seeds/short_assignment"

seeds=$work/seeds/fuzz_settings_file
printf '/home/anna/Pakete, neu/paket.kup\r\n 3 \r\n/dev/ttyUSB0\r\n' >"$seeds/three_lines"
printf 'C:\\Pakete\\neu.kup\r1\r4\r' >"$seeds/lone_cr"
printf '\r\n\r\n' >"$seeds/empty_lines"

seeds=$work/seeds/fuzz_device_constants
printf '[Device]\r\n; comment\r\nLnModeConfirm=4C4E\r\nStationEntryKey=4B,4F,52,56,4F,32,55,50,44,41,54\r\nRestartConfirmation=52,53,54\r\n' >"$seeds/defaults"
printf '[Other]\nLnModeConfirm=1234\n[Device]\nRestartConfirmation=80,1,2\nLnModeConfirm=12G4\n' >"$seeds/malformed"

# Command-line seeds: arguments separated by NUL bytes.
seeds=$work/seeds/fuzz_cli_options
printf -- '--port\000/dev/ttyUSB0\000--interface\0003\000--package\000neu.kup\000--yes' >"$seeds/full"
printf -- '--interface\0004' >"$seeds/bad_interface"
printf -- '--settings' >"$seeds/missing_value"
printf -- '--help' >"$seeds/help"

# Line seeds (the layout is described in fuzz/fuzz_link_receive.cpp): the echo
# of a data request and its 31-byte reply for offset 20; a request answered
# with nothing, then the echo and the station's version answer; three paced
# writes whose echoes come 20 ms late, the third one acknowledged; garbage.
seeds=$work/seeds/fuzz_link_receive
printf '\000\002\005\200\001\037\345\037\001\111\102\002\022\023\040\061\004\105\126\147\010\000\000\021\042\063\001\104\125\146\167\007\010\031\052\177\047' >"$seeds/echo_data_reply"
printf '\000\001\000\200\001\001\000\217\001\345\017\001\120\102\011\000\102\022\064\126\170\000\000\105' >"$seeds/station_version"
printf '\001\001\000\200\003\001\000\200\003\001\000\204\003\264\155\177\131' >"$seeds/paced_acceptance"
printf '\000\007\377\020\345\101\022\200\240\001\002\303\177\345\001\033\201\347\003\175\210\013\344\100\012\277\000\133\244\355\003\345\000\021\107' >"$seeds/garbage"

# Server seeds: byte 0 picks the chunk sizes, byte 1 the bound of the second
# line splitter (see fuzz/fuzz_lbserver_lines.cpp). A run as a server sends
# it; every kind of line with CR, LF and both; bad hex; a line longer than the
# bound, then one that is read again.
seeds=$work/seeds/fuzz_lbserver_lines
printf '\005\040VERSION Server 5.4\r\nRECEIVE B2 01 00 4C\r\nSENT OK\r\nSENT OK B0 01 02 4C\r\nRECEIVE b0 01 02 4c\r\n' >"$seeds/session"
printf '\000\010RECEIVE 81 7E\r\n\nRECEIVE A0 01 02 5C\n\r\rSENT ERROR collision\rTIMESTAMP 12\nBREAK\r\nERROR CHECKSUM\r\nHELLO\r\nSENT MAYBE\n' >"$seeds/line_ends"
printf '\021\377RECEIVE B4 6D 7F 5\r\nRECEIVE B46D7F59\r\nRECEIVE  B4  6D \r\nRECEIVE\r\nRECEIVE B4\t6D\r\nRECEIVE G0 01\r\n\000\377 \r\n' >"$seeds/bad_hex"
{
    printf '\077\100RECEIVE'
    count=0
    while [ "$count" -lt 90 ]; do
        printf ' B4 6D 7F 59'
        count=$((count + 1))
    done
    printf '\r\nRECEIVE B2 01 00 4C\r\nBREAK\r\n'
} >"$seeds/overlong"

status=0
for target in $targets; do
    max_len=4096
    [ "$target" = fuzz_firmware_header ] && max_len=34000
    [ "$target" = fuzz_data_files ] && max_len=34000
    echo "== $target (${seconds}s)"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/$target-" -print_final_stats=1 \
        "$work/corpus/$target" "$work/seeds/$target" >"$work/logs/$target.log" 2>&1; then
        echo "$target failed; reproducer in $work/artifacts" >&2
        tail -n 30 "$work/logs/$target.log" >&2
        status=1
    fi
done

printf '%-24s %14s %8s\n' target runs crashes
for target in $targets; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/logs/$target.log" | tail -n 1)
    crashes=$(find "$work/artifacts" -name "$target-*" | wc -l)
    printf '%-24s %14s %8s\n' "$target" "${runs:-?}" "$crashes"
done
exit $status
