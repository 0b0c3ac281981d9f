#!/usr/bin/env bash
# Builds the Linux plug-in and both Windows DLLs from this tree, checks what the DLLs
# export and import, then loads each DLL under wine the way a host does and compares
# its identity answers and its audio with the Linux plug-in's.
#
# Needs cmake, the MinGW-w64 cross compilers (g++-mingw-w64-i686,
# g++-mingw-w64-x86-64) and Debian's wine (wine, wine64, wine32). Exit status 0 when
# every check that this machine can run passes; every failure says which binary and
# which check. The 64-bit DLL always runs under wine64. The 32-bit DLL runs only where
# the kernel runs 32-bit x86 programs: the script tries one (wine's 32-bit loader) and
# otherwise says in one line why it skipped that run.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"

# Longest a single wine run may take before it counts as hung: a crash must fail
# the test, never stall it.
readonly WINE_RUN_TIMEOUT=300
readonly WINE_BOOT_TIMEOUT=600

# Debian's wine loaders: the `wine` command picks the 32-bit one whenever wine32 is
# installed, so each word size is called by its own loader.
readonly WINE32=/usr/lib/wine/wine
readonly WINE64=/usr/lib/wine/wine64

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

check_tools() {
    need cmake "install cmake"
    need i686-w64-mingw32-objdump "install g++-mingw-w64-i686"
    need x86_64-w64-mingw32-objdump "install g++-mingw-w64-x86-64"
    need wineserver "install wine"
    [[ -x "$WINE64" ]] || fail "$WINE64 not found; install wine64"
    [[ -x "$WINE32" ]] || fail "$WINE32 not found; install wine32 (after dpkg --add-architecture i386)"
}

build_all() {
    echo "== building the Linux reference and both DLLs"
    local preset
    for preset in linux-reference windows-x86 windows-x64; do
        cmake --preset "$preset" >/dev/null || fail "configuring $preset"
        cmake --build --preset "$preset" >/dev/null || fail "building $preset"
    done
}

# check_tables name dll objdump-prefix PE-format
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

check_all_tables() {
    echo "== export and import tables"
    check_tables win32 build-win32/Ombrelux.dll i686-w64-mingw32 pei-i386
    check_tables win64 build-win64/Ombrelux.dll x86_64-w64-mingw32 pei-x86-64
}

# Whether this machine runs 32-bit x86 programs, found by starting one: wine's own
# 32-bit loader. Some 64-bit kernels are built or booted without that support, and
# nothing short of trying tells. On failure prints why, in one line.
why_no_32bit() {
    local output rc=0
    output=$("$WINE32" --version 2>&1) || rc=$?
    ((rc != 0)) || return 1
    if [[ "$output" == *"Exec format error"* ]]; then
        echo "the kernel does not run 32-bit x86 programs ($WINE32: Exec format error)"
    else
        echo "the 32-bit wine loader does not start (exit code $rc: $(head -n1 <<<"$output"))"
    fi
}

make_prefix() {
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/ombrelux-wine.XXXXXX")
    export WINEPREFIX="$WORK/prefix"
    # Wine's server keeps its socket folder under TMPDIR; this way it goes with the rest.
    export TMPDIR="$WORK"
    export WINEDEBUG=-all
    # No Mono or Gecko installer prompts while the prefix is made.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # A 64-bit prefix holds both word sizes; made by wine64, it needs no 32-bit program.
    export WINEARCH=win64
    unset DISPLAY WAYLAND_DISPLAY
    trap cleanup EXIT

    echo "== fresh 64-bit wine prefix"
    timeout "$WINE_BOOT_TIMEOUT" "$WINE64" wineboot -i >/dev/null 2>&1 ||
        fail "wineboot could not create a prefix in $WINEPREFIX"
    # A crash must end the process at once: without winedbg there is no debugger to
    # start and nothing to wait for.
    timeout "$WINE_RUN_TIMEOUT" "$WINE64" reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /t REG_SZ \
        /d "" /f >/dev/null 2>&1 || fail "cannot disable winedbg in the test prefix"
}

cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WORK"
}

render_linux_reference() {
    echo "== Linux reference"
    build-wintest/ombrelux_vst_runner build-wintest/Ombrelux.so "$WORK/linux.f32" >"$WORK/linux.txt" ||
        fail "the Linux runner could not load or render build-wintest/Ombrelux.so"
}

# run_under_wine loader name build-directory mode [runner options]
run_under_wine() {
    local loader=$1 name=$2 dir=$3 mode=$4
    shift 4
    local label="$name ($mode)" out="$WORK/$name-$mode" rc=0
    timeout "$WINE_RUN_TIMEOUT" "$loader" "$dir/ombrelux_vst_runner.exe" "$@" \
        "$("$WINE64" winepath -w "$dir/Ombrelux.dll")" "$("$WINE64" winepath -w "$out.f32")" \
        >"$out.raw" 2>"$out.err" || rc=$?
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

# run_dll loader name build-directory: both x87 set-ups, as a MinGW-built host leaves
# the x87 unit and as Windows starts a host's threads.
run_dll() {
    local result=0
    run_under_wine "$@" "x87-64bit" || result=1
    run_under_wine "$@" "x87-53bit" --windows-x87 || result=1
    return "$result"
}

run_win64() {
    echo "== win64 under wine64"
    run_dll "$WINE64" win64 build-win64
}

run_win32() {
    local why
    if why=$(why_no_32bit); then
        echo "NOTE: win32 not run under wine: $why"
        return 0
    fi
    echo "== win32 under wine"
    run_dll "$WINE32" win32 build-win32
}

main() {
    check_tools
    build_all
    check_all_tables
    make_prefix
    render_linux_reference
    local status=0
    run_win64 || status=1
    run_win32 || status=1
    ((status == 0)) || fail "the Windows plug-ins do not behave like the Linux one (details above)"
    echo "PASS: both DLLs' tables as expected; each DLL this machine could run under wine answers and sounds like the Linux plug-in"
}

main "$@"
