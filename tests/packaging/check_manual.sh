#!/usr/bin/env bash
# The manual page documents exactly the commands and options the program has:
# every command's section names the options its --help lists and no others, the
# OPTIONS section the program's own, validate's section every check, and EXIT
# STATUS every status validate names.
#   check_manual.sh OMBRELUX_PROGRAM MANUAL_PAGE
set -euo pipefail
export LC_ALL=C
program=$1
manual=$2
status=0
fail() { echo "check_manual: $*" >&2; status=1; }

# The option names in a --help text: the first word of each line under "Options:".
help_options() {
  "$program" "$@" --help | sed -n '/^Options:/,/^$/p' | grep -E '^  -' | awk '{print $1}' | tr ',' '\n' | sort -u
}
# The manual's text from a heading to the next one, with roff's \- read as -.
manual_section() {
  sed 's/\\-/-/g' "$manual" | awk -v heading="$1" '
    $0 ~ /^\.S[SH] / { inside = (index($0, heading) == 1) ; next }
    inside'
}
# Option names the text mentions: a dash or two after a blank, then a letter.
mentioned_options() {
  grep -oE '(^|[[:space:]"])--?[a-z][a-z-]*' | sed 's/^[[:space:]"]*//' | sort -u
}
compare() {
  local where=$1 from_help=$2 from_manual=$3
  local missing extra
  from_help=$(sort -u <<<"$from_help")
  from_manual=$(sort -u <<<"$from_manual")
  missing=$(comm -23 <(echo "$from_help") <(echo "$from_manual") | tr '\n' ' ')
  extra=$(comm -13 <(echo "$from_help") <(echo "$from_manual") | tr '\n' ' ')
  [ -z "$missing" ] || fail "$where: --help has options the manual lacks: $missing"
  [ -z "$extra" ] || fail "$where: the manual names options --help lacks: $extra"
}

commands=$("$program" --help | sed -n '/^Subcommands:/,/^$/p' | grep -E '^  [a-z]' | awk '{print $1}')
[ -n "$commands" ] || fail "ombrelux --help lists no commands"
manual_commands=$(sed -n 's/^\.SS \([a-z-]*\).*/\1/p' "$manual")
[ "$(echo "$commands" | sort)" = "$(echo "$manual_commands" | sort)" ] \
  || fail "commands in --help: $(echo $commands); in the manual: $(echo $manual_commands)"

compare "ombrelux" "$(help_options)" \
  "$(manual_section ".SH OPTIONS" | mentioned_options)"
for command in $commands; do
  compare "ombrelux $command" "$(help_options "$command" | grep -v -x -e -h -e --help)" \
    "$(manual_section ".SS $command" | mentioned_options)"
done

checks=$("$program" validate --help | sed -n 's/^Checks, in order: \(.*\)\.$/\1/p' | tr -d ',')
[ -n "$checks" ] || fail "validate --help lists no checks"
validate_section=$(manual_section ".SS validate")
for check in $checks; do
  grep -qE "^\.BR $check( ,| \.)$" <<<"$validate_section" || fail "the manual does not list the check $check"
done

# Every exit status validate's --help names is in the manual's EXIT STATUS.
statuses=$("$program" validate --help | tr '\n' ' ' | sed -n 's/.*Exit status: \([^.]*\)\..*/\1/p' \
  | grep -oE '(^|, )[0-9]+ when' | grep -oE '[0-9]+')
[ -n "$statuses" ] || fail "validate --help lists no exit statuses"
exit_section=$(manual_section ".SH EXIT STATUS" | tr '\n' ' ')
for code in $statuses; do
  grep -qE "(^|[ ;])$code (when|on) " <<<"$exit_section" || fail "the manual's EXIT STATUS lacks validate's status $code"
done
exit $status
