#!/usr/bin/env bash
# Checks the built LV2 bundle with the LV2 tools of the platform:
#   - the binary exports `lv2_descriptor` and nothing else,
#   - every Turtle file parses (serdi),
#   - the bundle agrees with the LV2 vocabularies (sord_validate),
#   - lilv's tools find the plug-in, its latency and presets (lv2info), and render
#     a file with it (lv2apply) that matches the VST plug-in's render of program 0
#     bit for bit, once lv2apply's uncompensated 32-frame delay is skipped.
#   tests/lv2/check_bundle.sh [BUILD_DIR]    (default: build)
set -euo pipefail
build=${1:-build}
bundle_path=$(realpath "$build/lv2-bundles")  # lilv needs an absolute LV2_PATH
bundle="$bundle_path/Ombrelux.lv2"
uri=urn:quillvane:ombrelux
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "check_bundle: $*" >&2; exit 1; }

exports=$(nm -D --defined-only "$bundle/Ombrelux.so" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "lv2_descriptor " ] || fail "the binary exports: $exports"
echo "Exports: $exports"

for file in "$bundle"/*.ttl; do
  serdi -q -i turtle -o ntriples "$file" >/dev/null || fail "$file is not valid Turtle"
done
echo "Turtle syntax: $(ls "$bundle"/*.ttl | wc -l) files"

# sord_validate answers 0 even when it finds errors; its summary line tells.
# The vocabularies are the LV2 standard's own (Debian's lv2-dev), not every
# bundle in /usr/lib/lv2: installed plug-ins' own descriptions have faults of their own.
mapfile -t vocabularies < <(dpkg -L lv2-dev | grep '^/usr/lib/lv2/.*\.ttl$')
((${#vocabularies[@]} > 0)) || fail "no LV2 vocabularies found; install lv2-dev"
sord_validate "${vocabularies[@]}" "$bundle"/*.ttl >"$scratch/validate.txt" 2>&1 || true
grep -q '^Found 0 errors' "$scratch/validate.txt" || { cat "$scratch/validate.txt" >&2; fail "sord_validate found errors"; }
echo "Vocabularies: $(grep -o "^Found [^(]*" "$scratch/validate.txt")"

LV2_PATH="$bundle_path" lv2info "$uri" >"$scratch/info.txt"
grep -q 'Has latency: *yes, reported by port 9' "$scratch/info.txt" || fail "lv2info sees no latency port"
grep -q 'Optional Features: *http://lv2plug.in/ns/lv2core#hardRTCapable' "$scratch/info.txt" || fail "not hard real-time capable"
! grep -q 'Required Features' "$scratch/info.txt" || fail "the plug-in requires features"
presets=$(sed -n '/Presets:/,/^$/p' "$scratch/info.txt" | grep -c '^\s\s\s*[A-Z]')
[ "$presets" -eq 8 ] || fail "lv2info lists $presets presets instead of 8"
echo "lv2info: latency port, hard real-time capable, $presets presets"

# The same input through the VST plug-in (the host's demo renders program 0 with
# its delay compensated) and through lv2apply with the ports at their defaults.
"$build/host/ombrelux" demo "$scratch/demo" >/dev/null
LV2_PATH="$bundle_path" lv2apply -i "$scratch/demo/input.wav" -o "$scratch/lv2.wav" "$uri"
data_start() { echo $(( $(grep -oba data "$1" | head -1 | cut -d: -f1) + 8 )); }
vst="$scratch/demo/0-mild-saturation.wav"
lv2="$scratch/lv2.wav"
delay_bytes=$(( 32 * 2 * 4 ))  # 32 frames of two 32-bit float channels
length=$(( $(stat -c %s "$vst") - $(data_start "$vst") - delay_bytes ))
cmp -n "$length" -i "$(( $(data_start "$lv2") + delay_bytes )):$(data_start "$vst")" "$lv2" "$vst" \
  || fail "lv2apply's render differs from the VST plug-in's"
echo "lv2apply: $(( length / 8 )) frames, the same bits as the VST plug-in"
