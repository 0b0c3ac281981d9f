#!/usr/bin/env bash
# Makes the Debian package from a build folder, has lintian check it, unpacks it
# into a scratch root and runs the unpacked `ombrelux` against the unpacked
# plug-ins: the LV2 bundle found on LV2_PATH, the VST plug-in by its path, and both
# must render the same bits.
#   tests/packaging/check_deb.sh [BUILD_DIR]    (default: build; not for OMBRELUX_USER_INSTALL)
set -euo pipefail
build=$(realpath "${1:-build}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_deb: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB >"$scratch/cpack.txt") || { cat "$scratch/cpack.txt" >&2; fail "cpack failed"; }
deb=$(ls "$build"/ombrelux_*.deb)
echo "Package: $(basename "$deb")"
dpkg-deb --field "$deb" Depends

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || fail "lintian reports errors"
  echo "lintian: no errors"
else
  echo "lintian: not installed, skipped"
fi

root="$scratch/root"
dpkg -x "$deb" "$root"
for file in usr/bin/ombrelux usr/lib/vst/Ombrelux.so usr/lib/lv2/Ombrelux.lv2/Ombrelux.so \
            usr/lib/lv2/Ombrelux.lv2/manifest.ttl usr/share/man/man1/ombrelux.1.gz usr/share/doc/ombrelux/copyright; do
  [ -e "$root/$file" ] || fail "the package lacks /$file"
done
ombrelux="$root/usr/bin/ombrelux"
export LV2_PATH="$root/usr/lib/lv2"

"$ombrelux" --version
"$ombrelux" info --format lv2 >"$scratch/info.txt"
grep -q "^Bundle *$root/usr/lib/lv2/Ombrelux.lv2/" "$scratch/info.txt" || { cat "$scratch/info.txt" >&2; fail "info found another bundle"; }
"$ombrelux" demo --plugin "$root/usr/lib/vst/Ombrelux.so" --quiet "$scratch/demo" >/dev/null
# Headerless outputs: a WAV header holds the time it was written.
"$ombrelux" render --quiet "$scratch/demo/input.wav" "$scratch/vst.raw" --plugin "$root/usr/lib/vst/Ombrelux.so" >/dev/null
"$ombrelux" render --quiet "$scratch/demo/input.wav" "$scratch/lv2.raw" --format lv2 >/dev/null
[ -s "$scratch/vst.raw" ] || fail "the installed VST plug-in rendered nothing"
cmp "$scratch/vst.raw" "$scratch/lv2.raw" || fail "the installed VST and LV2 plug-ins render different bits"
echo "Installed ombrelux: info --format lv2 and render through both installed plug-ins, the same bits"
