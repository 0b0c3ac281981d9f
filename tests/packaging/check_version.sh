#!/usr/bin/env bash
# `ombrelux --version` says the version both plug-ins report, which is also the
# version the packages are built with.
#   check_version.sh OMBRELUX_PROGRAM VST_PLUGIN LV2_BUNDLE PACKAGE_VERSION
set -euo pipefail
program=$1
vst=$2
lv2_bundle=$3
package_version=$4
fail() { echo "check_version: $*" >&2; exit 1; }

said=$("$program" --version)
[[ $said =~ ^ombrelux\ ([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || fail "--version says '$said'"
major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]} micro=${BASH_REMATCH[3]}
[ "$major.$minor.$micro" = "$package_version" ] || fail "--version says $said, the packages $package_version"

# VST 2.4 plug-ins report one number, 1.2.3 being 1230.
vendor_version=$("$program" info --plugin "$vst" | sed -n 's/^Version *\([0-9]*\) (vendor).*/\1/p')
[ "$vendor_version" = $((major * 1000 + minor * 100 + micro * 10)) ] \
  || fail "--version says $said, the VST plug-in reports $vendor_version"

# LV2 plug-ins carry the minor and micro version in their description.
description=$(serdi -o ntriples "$lv2_bundle/ombrelux.ttl")
lv2_version() { sed -n "s|.*<http://lv2plug.in/ns/lv2core#$1> \"\\([0-9]*\\)\".*|\\1|p" <<<"$description"; }
[ "$(lv2_version minorVersion).$(lv2_version microVersion)" = "$minor.$micro" ] \
  || fail "--version says $said, the LV2 plug-in $(lv2_version minorVersion).$(lv2_version microVersion)"
echo "$said: the VST plug-in reports $vendor_version, the LV2 plug-in minor version $minor, micro $micro"
