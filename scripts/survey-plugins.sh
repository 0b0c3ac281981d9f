#!/usr/bin/env bash
# Runs `ombrelux validate` over a fixed list of third-party plug-ins, one at a time, keeps each
# full report, and writes a Markdown summary (scripts/survey-summary.sh) beside them. For LV2
# plug-ins it also keeps what lv2_validate says of the plug-in's Turtle
# (scripts/survey-lv2-validate.sh), so the two can be read side by side.
#
#   scripts/survey-plugins.sh [OPTIONS] OMBRELUX OUTPUT-FOLDER
#     --list FILE       the plug-ins (default: survey-plugins.list beside this script)
#     --limit SECONDS   time one plug-in's whole validate run may take before it is stopped
#                       (default 1800); validate's own limit per check stays at its default
#     --only TEXT       run only the plug-ins whose line in the list contains TEXT; repeatable
#     --note TEXT       a line for the summary's header, e.g. which build of the validator ran
#
# The survey takes a while and shares the machine: run it under nice. Plug-ins that are not
# installed are skipped and named in the summary; scripts/install-deps.sh --survey installs them.
# Exit status 0 when the survey ran, whatever the verdicts; 2 on a usage error.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
list="$here/survey-plugins.list"
limit=1800
only=()
note=""

usage_text() { sed -n '7,12p' "$0" | sed 's/^# \{0,1\}//'; }
usage() { usage_text >&2; exit 2; }

while [ $# -gt 0 ]; do
  case "$1" in
    --list) list=${2:?}; shift 2 ;;
    --limit) limit=${2:?}; shift 2 ;;
    --only) only+=("${2:?}"); shift 2 ;;
    --note) note=${2:?}; shift 2 ;;
    -h|--help) usage_text; exit 0 ;;
    -*) echo "survey-plugins: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
ombrelux=$1
out=$2
[ -x "$ombrelux" ] || { echo "survey-plugins: $ombrelux is not a program" >&2; exit 2; }
[ -r "$list" ] || { echo "survey-plugins: cannot read the list $list" >&2; exit 2; }
case "$limit" in ''|*[!0-9]*) echo "survey-plugins: --limit takes whole seconds" >&2; exit 2 ;; esac
ombrelux=$(cd "$(dirname "$ombrelux")" && pwd)/$(basename "$ombrelux")

mkdir -p "$out/reports" "$out/lv2_validate"
runs="$out/runs.tsv"
printf 'number\tformat\ttarget\tpackage\tname\toutcome\texit\tseconds\treport\tlv2_validate\n' >"$runs"
# A plug-in that crashes must not leave core files all over the output folder.
ulimit -c 0

wanted() {
  [ ${#only[@]} -eq 0 ] && return 0
  local text
  for text in "${only[@]}"; do [[ "$1" == *"$text"* ]] && return 0; done
  return 1
}

lv2_installed() { lv2info "$1" >/dev/null 2>&1; }

slug() { tr -c 'A-Za-z0-9\n' '-' <<<"$1" | tr -s '-' | sed 's/^-//; s/-$//'; }

started=$(date +%s)
number=0
while read -r format target package name <&3; do
  case "$format" in lv2|vst) ;; *) continue ;; esac
  number=$((number + 1))
  line="$format $target $package $name"
  wanted "$line" || continue
  id=$(printf '%02d-%s-%s' "$number" "$format" "$(slug "$name")")

  if { [ "$format" = lv2 ] && ! lv2_installed "$target"; } || { [ "$format" = vst ] && [ ! -f "$target" ]; }; then
    echo "skip  $id: not installed (Debian package $package)"
    printf '%s\t%s\t%s\t%s\t%s\tnot installed\t\t\t\t\n' "$number" "$format" "$target" "$package" "$name" >>"$runs"
    continue
  fi

  report="reports/$id.txt"
  printf 'run   %s ... ' "$id"
  begin=$(date +%s.%N)
  # timeout puts validate and its per-check children in a process group of their own and stops
  # the whole group, so a stopped run leaves nothing behind.
  timeout --kill-after=30 "$limit" "$ombrelux" validate -v --seed 1 "$target" >"$out/$report" 2>&1 </dev/null
  status=$?
  end=$(date +%s.%N)
  seconds=$(awk -v b="$begin" -v e="$end" 'BEGIN { printf "%.0f", e - b }')
  case $status in
    124|137) outcome="stopped after $limit s" ;;
    *) outcome="ran" ;;
  esac
  echo "$outcome, exit $status, $seconds s"

  turtle=""
  [ "$format" = lv2 ] && turtle="lv2_validate/$id.txt"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$number" "$format" "$target" "$package" "$name" \
    "$outcome" "$status" "$seconds" "$report" "$turtle" >>"$runs"
done 3<"$list"
finished=$(date +%s)

{
  echo "validator: $("$ombrelux" --version 2>&1 | head -n 1) ($ombrelux)"
  [ -n "$note" ] && echo "note: $note"
  echo "list: $list"
  echo "started: $(date -u -d "@$started" '+%Y-%m-%d %H:%M UTC'), took $(( (finished - started) / 60 )) min $(( (finished - started) % 60 )) s"
  echo "machine: $(nproc) cores, load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "seed: 1; limit per plug-in: $limit s"
} >"$out/run-info.txt"

"$here/survey-lv2-validate.sh" "$out"
"$here/survey-summary.sh" "$out" >"$out/summary.md"
echo "summary: $out/summary.md"
