#!/usr/bin/env bash
# Packs the Windows plug-ins into Ombrelux-<version>-windows.zip: the 32-bit and
# the 64-bit DLL in folders named for their architecture, the licence and a text
# on where hosts look for VST 2.4 plug-ins, both with Windows line ends.
#   packaging/pack_windows_zip.sh VERSION WIN32_DLL WIN64_DLL OUTPUT_FOLDER
set -euo pipefail
version=$1
win32_dll=$(realpath "$2")
win64_dll=$(realpath "$3")
mkdir -p "$4"
output=$(realpath "$4")
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
name="Ombrelux-$version-windows"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

folder="$scratch/$name"
mkdir -p "$folder/x86" "$folder/x64"
cp "$win32_dll" "$folder/x86/Ombrelux.dll"
cp "$win64_dll" "$folder/x64/Ombrelux.dll"
sed 's/$/\r/' "$source/LICENSE" >"$folder/LICENSE.txt"
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$source/packaging/windows-install.txt" >"$folder/INSTALL.txt"

# The same inputs give the same archive: fixed times (the last commit's, zip
# stores none before 1980), no owners, sorted names.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 315532800)}
find "$folder" -exec touch -h -d @"$stamp" {} +
rm -f "$output/$name.zip"
(cd "$scratch" && find "$name" | LC_ALL=C sort | TZ=UTC zip -X -q -9 "$output/$name.zip" -@)
echo "$output/$name.zip:"
unzip -l "$output/$name.zip"
