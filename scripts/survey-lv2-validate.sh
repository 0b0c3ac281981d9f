#!/usr/bin/env bash
# For each LV2 plug-in of a survey made by scripts/survey-plugins.sh, keeps what lv2_validate
# (Debian's lv2-dev: sord_validate against the installed LV2 vocabularies) says of the Turtle
# that describes the plug-in, to read beside validate's verdicts. lv2lint, which also loads the
# plug-in, is not packaged for Debian; lv2_validate checks the data only.
#
#   scripts/survey-lv2-validate.sh SURVEY-FOLDER
#
# Writes lv2_validate/NN-....txt in the survey folder: one message a line, the error or warning
# followed by the statement it is about (subject | predicate | object).
set -uo pipefail

[ $# -eq 1 ] || { echo "usage: survey-lv2-validate.sh SURVEY-FOLDER" >&2; exit 2; }
out=$1
[ -r "$out/runs.tsv" ] || { echo "survey-lv2-validate: no runs.tsv in $out" >&2; exit 2; }
mkdir -p "$out/lv2_validate"

# lv2info's Bundle and Data URIs lines, as paths.
bundle_of() {
  lv2info "$1" 2>/dev/null | awk '/^\tBundle:/ { sub(/^file:\/\//, "", $2); print $2; exit }'
}
data_files_of() {
  lv2info "$1" 2>/dev/null |
    awk '/^\tData URIs:/ { on = 1; print $3; next }
         on && /^\t +file:/ { print $1; next }
         { on = 0 }' |
    sed 's|^file://||'
}

# lv2_validate's messages, one a line, blank node numbers dropped (they change from run to
# run), sorted so that two runs can be compared line by line.
messages() {
  [ $# -gt 0 ] || return 0
  lv2_validate "$@" 2>&1 |
    awk '/^Skipping file / { next }
         /^[a-z]+: / { if (m != "") print m; m = $0; next }
         /^ +[^ ]/ { sub(/^ +/, ""); if ($0 ~ /^b[0-9]+$/) $0 = "_:b"; m = m " | " $0; next }
         END { if (m != "") print m }' |
    LC_ALL=C sort
}

# The plug-ins a bundle's manifest declares.
plugins_in() {
  sordi -i turtle -o ntriples "$1/manifest.ttl" "file://$1/manifest.ttl" 2>/dev/null |
    awk '$2 == "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>" && $3 == "<http://lv2plug.in/ns/lv2core#Plugin>" {
           print substr($1, 2, length($1) - 2) }'
}

# A bundle's manifest names every plug-in and preset in it, so one plug-in's files validated
# alone make lv2_validate report every other one as lacking a name or label. Instead the whole
# bundle is validated, then the bundle without the files that describe this plug-in (its data
# files other than the manifest); what the first run says and the second does not is what those
# files cause. Where one file describes several plug-ins, the messages about the others (their
# URI, or a URI made from it) are left out; messages about unnamed nodes such as ports stay.
check_turtle() {
  local uri=$1 report=$2 bundle
  bundle=$(bundle_of "$uri")
  if [ -z "$bundle" ]; then echo "not installed" >"$report"; return; fi
  mapfile -t all < <(find "$bundle" -maxdepth 1 -name '*.ttl' | LC_ALL=C sort)
  mapfile -t own < <(data_files_of "$uri" | grep -v '/manifest\.ttl$')
  mapfile -t rest < <(printf '%s\n' "${all[@]}" | grep -vxF -f <(printf '%s\n' "${own[@]}"))
  LC_ALL=C comm -23 <(messages "${all[@]}") <(messages "${rest[@]}") |
    awk -F ' [|] ' -v uri="$uri" -v others="$(plugins_in "${bundle%/}")" '
      BEGIN { n = split(others, list, "\n"); for (i = 1; i <= n; i++) if (list[i] != uri) other[list[i]] = 1 }
      { subject = $2; sub(/#.*/, "", subject) }
      !(subject in other)' >"$report"
}

if ! command -v lv2_validate >/dev/null; then
  echo "survey-lv2-validate: lv2_validate is not installed (Debian package lv2-dev)" >&2
  exit 0
fi
while IFS=$'\t' read -r number format target package name outcome status seconds report turtle; do
  [ "$format" = lv2 ] && [ -n "$turtle" ] || continue
  check_turtle "$target" "$out/$turtle"
done < <(tail -n +2 "$out/runs.tsv")
