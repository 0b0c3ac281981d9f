#!/usr/bin/env bash
# Builds the Linux plug-in and both Windows DLLs from this tree, checks what the DLLs
# export and import, then loads each DLL under wine the way a host does and compares
# its identity answers and its audio with the Linux plug-in's.
#
# Needs cmake, the MinGW-w64 cross compilers (g++-mingw-w64-i686,
# g++-mingw-w64-x86-64) and wine (wine, wine64, wine32). Exit status 0 when every
# check passes; every failure says which binary and which check.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"

# Longest a single wine run may take before it counts as hung: a crash must fail
# the test, never stall it.
readonly WINE_RUN_TIMEOUT=300
readonly WINE_BOOT_TIMEOUT=600

# The only DLLs a plug-in may need: what every Windows installation has. The MinGW
# runtimes (libstdc++, libgcc, winpthread) are linked in statically.
readonly ALLOWED_IMPORTS="kernel32.dll msvcrt.dll"
readonly EXPECTED_EXPORTS="VSTPluginMain main"

# Largest absolute difference from the Linux output allowed per program, in program
# order. Standard (0, 1, 2) and Frizz (5, 6) use only basic arithmetic and must be
# bit-identical. Tube (3, 4) calls pow and Water (7) sin; MinGW's maths library
# computes them on the x87 unit, glibc with SSE, so their last bits may differ, and
# on Windows they also follow the host thread's x87 precision. 1e-6 is -120 dBFS,
# about one float step at the largest levels these programs reach. When this was
# written, Tube differed by at most 4.1e-25 (6 float steps, at near-silent levels)
# under Windows' 53-bit x87 precision and Water not at all.
readonly TOLERANCES=(0 0 0 1e-6 1e-6 0 0 1e-6)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need() {
    command -v "$1" >/dev/null || fail "$1 not found; $2"
}

need cmake "install cmake"
need i686-w64-mingw32-objdump "install g++-mingw-w64-i686"
need x86_64-w64-mingw32-objdump "install g++-mingw-w64-x86-64"
need wine "install wine, wine64 and wine32 (after dpkg --add-architecture i386)"
need wineboot "install wine"
need winepath "install wine"
need wineserver "install wine"

echo "== building the Linux reference and both DLLs"
for preset in linux-reference windows-x86 windows-x64; do
    cmake --preset "$preset" >/dev/null || fail "configuring $preset"
    cmake --build --preset "$preset" >/dev/null || fail "building $preset"
done

# name|build directory|objdump prefix|PE format objdump reports
readonly WINDOWS_BUILDS=(
    "win32|build-win32|i686-w64-mingw32|pei-i386"
    "win64|build-win64|x86_64-w64-mingw32|pei-x86-64"
)

check_tables() {
    local name=$1 dll=$2 triplet=$3 format=$4 table exports addresses imports dll_name
    table=$("$triplet-objdump" -p "$dll") || fail "$name: objdump cannot read $dll"
    grep -q "file format $format" <<<"$table" || fail "$name: $dll is not a $format module"

    exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { in_names = 1; next }
                   in_names && /^[[:space:]]*$/ { in_names = 0 }
                   in_names { print $NF }' <<<"$table" | sort -u | xargs)
    [[ "$exports" == "$(xargs -n1 <<<"$EXPECTED_EXPORTS" | sort | xargs)" ]] ||
        fail "$name: $dll exports '$exports', expected exactly '$EXPECTED_EXPORTS' (undecorated)"
    # `main` is an alias: both names must lead to the one entry function.
    addresses=$(awk '/Export RVA/ { print $(NF - 2) }' <<<"$table" | sort -u | xargs)
    [[ "$addresses" != *" "* ]] || fail "$name: $dll exports its entry names at different addresses ($addresses)"

    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$table" | tr '[:upper:]' '[:lower:]' | sort -u)
    [[ -n "$imports" ]] || fail "$name: $dll shows no import table"
    for dll_name in $imports; do
        [[ " $ALLOWED_IMPORTS " == *" $dll_name "* ]] ||
            fail "$name: $dll imports $dll_name; only $ALLOWED_IMPORTS may be needed"
    done
    echo "$name: exports $exports (one address); imports $(xargs <<<"$imports")"
}

echo "== export and import tables"
for build in "${WINDOWS_BUILDS[@]}"; do
    IFS='|' read -r name dir triplet format <<<"$build"
    check_tables "$name" "$dir/Ombrelux.dll" "$triplet" "$format"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ombrelux-wine.XXXXXX")
export WINEPREFIX="$WORK/prefix"
# Wine's server keeps its socket folder under TMPDIR; this way it goes with the rest.
export TMPDIR="$WORK"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

echo "== fresh wine prefix"
timeout "$WINE_BOOT_TIMEOUT" wineboot -i >/dev/null 2>&1 || fail "wineboot could not create a prefix in $WINEPREFIX"
# A crash must end the process at once: without winedbg there is no debugger to
# start and nothing to wait for.
timeout "$WINE_RUN_TIMEOUT" wine reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /t REG_SZ /d "" /f \
    >/dev/null 2>&1 || fail "cannot disable winedbg in the test prefix"

echo "== Linux reference"
build-wintest/ombrelux_vst_runner build-wintest/Ombrelux.so "$WORK/linux.f32" >"$WORK/linux.txt" ||
    fail "the Linux runner could not load or render build-wintest/Ombrelux.so"

status=0
# run_under_wine name dll mode [runner options]
run_under_wine() {
    local name=$1 dir=$2 mode=$3
    shift 3
    local label="$name ($mode)" out="$WORK/$name-$mode" rc=0
    timeout "$WINE_RUN_TIMEOUT" wine "$dir/ombrelux_vst_runner.exe" "$@" "$(winepath -w "$dir/Ombrelux.dll")" \
        "$(winepath -w "$out.f32")" >"$out.raw" 2>"$out.err" || rc=$?
    if ((rc == 124)); then
        echo "FAIL: $label: no answer within ${WINE_RUN_TIMEOUT}s under wine" >&2
        return 1
    elif ((rc != 0)); then
        echo "FAIL: $label: the runner ended with exit code $rc (crash or load failure):" >&2
        sed 's/^/    /' "$out.err" >&2
        return 1
    fi
    tr -d '\r' <"$out.raw" >"$out.txt"
    if ! diff -u "$WORK/linux.txt" "$out.txt" >"$out.diff"; then
        echo "FAIL: $label: identity answers differ from Linux:" >&2
        sed 's/^/    /' "$out.diff" >&2
        return 1
    fi
    echo "$label: identity answers match Linux ($(wc -l <"$out.txt") lines)"
    if ! build-wintest/ombrelux_compare_renders "$WORK/linux.f32" "$out.f32" "${TOLERANCES[@]}" | sed "s/^/$label: /"; then
        echo "FAIL: $label: audio differs from Linux beyond the tolerance" >&2
        return 1
    fi
}

echo "== under wine"
for build in "${WINDOWS_BUILDS[@]}"; do
    IFS='|' read -r name dir _ _ <<<"$build"
    # As a MinGW-built host leaves the x87 unit, and as Windows starts a host's threads.
    run_under_wine "$name" "$dir" "x87-64bit" || status=1
    run_under_wine "$name" "$dir" "x87-53bit" --windows-x87 || status=1
done

if ((status != 0)); then
    fail "the Windows plug-ins do not behave like the Linux one (details above)"
fi
echo "PASS: both DLLs load under wine, answer like the Linux plug-in and sound like it"
