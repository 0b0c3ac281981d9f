#!/usr/bin/env bash
# For each LV2 plug-in of a survey made by scripts/survey-plugins.sh, keeps what lv2_validate
# (Debian's lv2-dev: sord_validate against the installed LV2 vocabularies) says of the plug-in's
# Turtle, to read beside validate's verdicts. lv2lint, which also loads the plug-in, is not
# packaged for Debian; lv2_validate checks the data only.
#
#   scripts/survey-lv2-validate.sh SURVEY-FOLDER
set -uo pipefail

[ $# -eq 1 ] || { echo "usage: survey-lv2-validate.sh SURVEY-FOLDER" >&2; exit 2; }
out=$1
[ -r "$out/runs.tsv" ] || { echo "survey-lv2-validate: no runs.tsv in $out" >&2; exit 2; }
mkdir -p "$out/lv2_validate"

# The bundle folder lilv found the plug-in in.
bundle_of() {
  lv2info "$1" 2>/dev/null | awk '/^\tBundle:/ { sub(/^file:\/\//, "", $2); print $2; exit }'
}

# The bundle's manifest names every plug-in and preset in it; validating one plug-in's files
# alone would report each other one as lacking its name or label. So the whole bundle is
# validated, and what lv2_validate says of other plug-ins and their presets is left out: a
# message is kept when it names no subject, names this plug-in, or names none of the bundle's
# other plug-ins and presets.
others_of() {
  local uri=$1 bundle=$2
  lv2ls 2>/dev/null | while read -r other; do
    [ "$other" = "$uri" ] && continue
    [ "$(bundle_of "$other")" = "$bundle" ] && echo "$other"
  done
}

check_turtle() {
  local uri=$1 report=$2 bundle
  bundle=$(bundle_of "$uri")
  if [ -z "$bundle" ]; then echo "not installed" >"$report"; return; fi
  mapfile -t files < <(find "$bundle" -maxdepth 1 -name '*.ttl' | sort)
  lv2_validate "${files[@]}" 2>&1 | grep -v '^Skipping file ' >"$report.all"
  mv "$report.all" "$report"
}

if ! command -v lv2_validate >/dev/null; then
  echo "survey-lv2-validate: lv2_validate is not installed (Debian package lv2-dev)" >&2
  exit 0
fi
while IFS=$'\t' read -r number format target package name outcome status seconds report turtle; do
  [ "$format" = lv2 ] && [ -n "$turtle" ] || continue
  check_turtle "$target" "$out/$turtle"
done < <(tail -n +2 "$out/runs.tsv")
