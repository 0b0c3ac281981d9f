#!/usr/bin/env bash
# Builds the Linux plug-in, both Windows DLLs and a 32-bit x86 Linux plug-in from this
# tree, checks what the DLLs export and import, then loads each binary the way a host
# does and compares its identity answers and its audio with the 64-bit Linux plug-in's.
# When all passes, packs the two DLLs it checked into build-packages/Ombrelux-<version>-windows.zip.
#
# Needs cmake, the MinGW-w64 cross compilers (g++-mingw-w64-i686,
# g++-mingw-w64-x86-64), g++-multilib, Debian's wine (wine, wine64, wine32) and, on
# machines whose kernel does not run 32-bit x86 programs, qemu-user-static. Exit
# status 0 when every check that this machine can run passes; every failure says
# which binary and which check. The 64-bit DLL always runs under wine64. The 32-bit
# code always runs: the 32-bit Linux build natively where the kernel runs 32-bit
# programs (the script tries one), else under qemu-i386-static; the 32-bit DLL only
# natively, under wine, and otherwise the script says in one line why not.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"

# Longest a single wine run may take before it counts as hung: a crash must fail
# the test, never stall it.
readonly WINE_RUN_TIMEOUT=300
readonly WINE_BOOT_TIMEOUT=600
# Emulation runs the plug-in some 20 to 50 times slower than the processor would.
readonly EMULATED_RUN_TIMEOUT=900

# Debian's wine loaders: the `wine` command picks the 32-bit one whenever wine32 is
# installed, so each word size is called by its own loader.
readonly WINE32=/usr/lib/wine/wine
readonly WINE64=/usr/lib/wine/wine64

# The only DLLs a plug-in may need: what every Windows installation has. The MinGW
# runtimes (libstdc++, libgcc, winpthread) are linked in statically.
readonly ALLOWED_IMPORTS="kernel32.dll msvcrt.dll"
readonly EXPECTED_EXPORTS="VSTPluginMain main"

# Largest absolute difference from the Linux output allowed per program, in program
# order: none for any mode. Tube's powers and Water's sines are the engine's own
# functions, which give the same bits on every build whatever the x87 unit is set to.
readonly TOLERANCES=(0 0 0 0 0 0 0 0)

# The 32-bit Linux build runs the engine with the same SSE arithmetic as the 64-bit
# one, and glibc's pow and sin give the same bits on both: every program must be
# bit-identical.
readonly LINUX32_TOLERANCES=(0 0 0 0 0 0 0 0)
readonly LINUX32_DIR=build-linux32
readonly QEMU_I386=qemu-i386-static
# A processor model without AVX, so that under emulation the 32-bit build also runs
# the kernels it picks on processors without AVX (qemu's own model has AVX and AVX2).
readonly QEMU_CPU_WITHOUT_AVX=Conroe

# x87 instructions that compute. The engine's arithmetic must stay in SSE registers
# on 32-bit x86 too (the x87 unit rounds differently); x87 loads and stores remain,
# since the i386 convention returns floating-point values in st(0).
readonly X87_ARITHMETIC='^f(add|sub|mul|div|sqrt|sin|cos|ptan|patan|2xm1|yl2x|scale|prem|rndint|abs|chs|u?com|tst|xam|i[a-z]+)'

# What ran of the 32-bit code, for the closing line.
RAN_32BIT=()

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
    echo "== building the Linux reference, both DLLs and the 32-bit Linux plug-in"
    local preset
    for preset in linux-reference windows-x86 windows-x64 linux-x86; do
        cmake --preset "$preset" >/dev/null || fail "configuring $preset"
        cmake --build --preset "$preset" >/dev/null || fail "building $preset"
    done
}

check_no_x87_arithmetic() {
    echo "== x87 arithmetic in the 32-bit engine"
    local found objects
    # The engine's objects, wherever the build keeps the library that holds them.
    mapfile -t objects < <(find "$LINUX32_DIR/CMakeFiles" -path '*.dir/dsp/*.o' | sort)
    ((${#objects[@]} > 0)) || fail "linux32: no objects of the engine (dsp/) under $LINUX32_DIR/CMakeFiles"
    found=$(objdump -d --no-show-raw-insn "${objects[@]}" |
        awk -v pattern="$X87_ARITHMETIC" '/^[0-9a-f]+ <.*>:$/ { name = $2 }
                                          $1 ~ /^[0-9a-f]+:$/ && $2 ~ pattern { print name " " $2 }' | sort -u | xargs)
    [[ -z "$found" ]] || fail "linux32: the engine computes on the x87 unit: $found"
    echo "linux32: none in the engine's objects"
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

# runner_ended_well label exit-code time-limit-text stderr-file: says why a runner
# that hung (timeout's 124) or failed ended, with what it printed; status 1 then.
runner_ended_well() {
    local label=$1 rc=$2 limit=$3 errors=$4
    if ((rc == 124)); then
        echo "FAIL: $label: no answer within $limit" >&2
        return 1
    elif ((rc != 0)); then
        echo "FAIL: $label: the runner ended with exit code $rc (crash or load failure):" >&2
        sed 's/^/    /' "$errors" >&2
        return 1
    fi
}

# run_under_wine loader name build-directory mode [runner options]
run_under_wine() {
    local loader=$1 name=$2 dir=$3 mode=$4
    shift 4
    local label="$name ($mode)" out="$WORK/$name-$mode" rc=0
    timeout "$WINE_RUN_TIMEOUT" "$loader" "$dir/ombrelux_vst_runner.exe" "$@" \
        "$("$WINE64" winepath -w "$dir/Ombrelux.dll")" "$("$WINE64" winepath -w "$out.f32")" \
        >"$out.raw" 2>"$out.err" || rc=$?
    runner_ended_well "$label" "$rc" "${WINE_RUN_TIMEOUT}s under wine" "$out.err" || return 1
    tr -d '\r' <"$out.raw" >"$out.txt"
    compare_with_linux "$label" "$out" "${TOLERANCES[@]}"
}

# compare_with_linux label output-stem tolerance...: the runner's report in
# output-stem.txt and its render in output-stem.f32 against the Linux reference.
compare_with_linux() {
    local label=$1 out=$2
    shift 2
    if ! diff -u "$WORK/linux.txt" "$out.txt" >"$out.diff"; then
        echo "FAIL: $label: identity answers differ from Linux:" >&2
        sed 's/^/    /' "$out.diff" >&2
        return 1
    fi
    echo "$label: identity answers match Linux ($(wc -l <"$out.txt") lines)"
    if ! build-wintest/ombrelux_compare_renders "$WORK/linux.f32" "$out.f32" "$@" | sed "s/^/$label: /"; then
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
    local why result=0
    if why=$(why_no_32bit); then
        echo "NOTE: win32 not run under wine: $why"
        RAN_32BIT+=("win32 DLL not run")
        return 0
    fi
    echo "== win32 under wine"
    run_dll "$WINE32" win32 build-win32 || result=1
    # How a 32-bit Windows host calls: 53-bit x87 precision, stack aligned to 4 bytes.
    run_under_wine "$WINE32" win32 build-win32 "stack-misaligned" --windows-x87 --misaligned-stack || result=1
    RAN_32BIT+=("win32 DLL under wine")
    return "$result"
}

# Whether this machine runs the 32-bit Linux runner itself, found by starting it
# (without arguments it answers with its usage and exit code 2). Status 1 when it
# runs; 0 when the kernel refuses 32-bit programs, 2 when it fails otherwise, each
# printing why in one line.
why_no_native_32bit() {
    local output rc=0
    output=$("$LINUX32_DIR/ombrelux_vst_runner" 2>&1) || rc=$?
    ((rc != 2)) || return 1
    if [[ "$output" == *"Exec format error"* ]]; then
        echo "the kernel does not run 32-bit x86 programs (Exec format error)"
        return 0
    fi
    echo "the 32-bit runner does not start (exit code $rc: $(head -n1 <<<"$output")); install g++-multilib and libc6:i386"
    return 2
}

# run_linux32 label [launcher words] -- [runner options]: the 32-bit Linux runner on
# the 32-bit Linux plug-in, compared bit for bit with the 64-bit Linux plug-in.
run_linux32() {
    local label=$1 launcher=() rc=0
    shift
    while [[ "$1" != -- ]]; do
        launcher+=("$1")
        shift
    done
    shift
    local out="$WORK/${label//[^A-Za-z0-9]/-}"
    timeout "$EMULATED_RUN_TIMEOUT" "${launcher[@]}" "$LINUX32_DIR/ombrelux_vst_runner" "$@" \
        "$LINUX32_DIR/Ombrelux.so" "$out.f32" >"$out.txt" 2>"$out.err" || rc=$?
    runner_ended_well "$label" "$rc" "${EMULATED_RUN_TIMEOUT}s" "$out.err" || return 1
    compare_with_linux "$label" "$out" "${LINUX32_TOLERANCES[@]}"
}

run_linux32_all() {
    local why result=0 native=0
    why=$(why_no_native_32bit) || native=$?
    ((native != 2)) || fail "linux32: $why"
    if ((native == 1)); then
        echo "== linux32 natively"
        run_linux32 "linux32" -- || result=1
        run_linux32 "linux32 (stack misaligned)" -- --misaligned-stack || result=1
        RAN_32BIT+=("i686 Linux build natively, stack aligned and misaligned")
        return "$result"
    fi
    command -v "$QEMU_I386" >/dev/null || fail "linux32: $why, and $QEMU_I386 is not there to emulate it; install qemu-user-static"
    echo "== linux32 under $QEMU_I386 ($why)"
    local qemu=("$QEMU_I386" -L /)
    run_linux32 "linux32 under qemu" "${qemu[@]}" -- || result=1
    run_linux32 "linux32 under qemu (stack misaligned)" "${qemu[@]}" -- --misaligned-stack || result=1
    run_linux32 "linux32 under qemu ($QEMU_CPU_WITHOUT_AVX, no AVX; stack misaligned)" \
        "${qemu[@]}" -cpu "$QEMU_CPU_WITHOUT_AVX" -- --misaligned-stack || result=1
    RAN_32BIT+=("i686 Linux build under $QEMU_I386, stack aligned and misaligned, CPU with and without AVX")
    return "$result"
}

main() {
    check_tools
    build_all
    check_no_x87_arithmetic
    check_all_tables
    make_prefix
    render_linux_reference
    local status=0
    run_win64 || status=1
    run_linux32_all || status=1
    run_win32 || status=1
    local ran
    ran=$(printf '%s; ' "${RAN_32BIT[@]}")
    echo "32-bit code: ${ran%; }"
    ((status == 0)) || fail "the Windows or 32-bit plug-ins do not behave like the Linux one (details above)"
    echo "PASS: both DLLs' tables as expected; each binary this machine could run answers and sounds like the Linux plug-in"
    packaging/pack_windows_zip.sh "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win64/CMakeCache.txt)" \
        build-win32/Ombrelux.dll build-win64/Ombrelux.dll build-packages
}

main "$@"
