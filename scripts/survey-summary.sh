#!/usr/bin/env bash
# Prints, as Markdown, the summary of a survey made by scripts/survey-plugins.sh: one row of
# verdicts per plug-in, each FAIL with its reason, the runs that ended some other way, and what
# lv2_validate said of the LV2 plug-ins' Turtle. Reads only the survey's folder, so the table can
# be made again, or made differently, without running the plug-ins again.
#
#   scripts/survey-summary.sh SURVEY-FOLDER > summary.md
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: survey-summary.sh SURVEY-FOLDER" >&2; exit 2; }
out=$1
[ -r "$out/runs.tsv" ] || { echo "survey-summary: no runs.tsv in $out" >&2; exit 2; }

awk -F '\t' -v out="$out" '
function cell(text) { gsub(/\|/, "\\|", text); return text }
# lv2_validate names every term by its full URI; its last part (with the namespace before a #)
# is enough to read the message.
function term(uri) {
  if (uri ~ /#/) { sub(/.*\/([^\/#]*#)/, "&", uri); sub(/^.*\//, "", uri) }
  else sub(/^.*\//, "", uri)
  sub(/^22-rdf-syntax-ns#/, "rdf#", uri)
  return uri
}
function shorten(text,    inner) {
  while (match(text, /<[^<> ]+>/)) {
    inner = term(substr(text, RSTART + 1, RLENGTH - 2))
    text = substr(text, 1, RSTART - 1) inner substr(text, RSTART + RLENGTH)
  }
  return text
}
function lastLine(path,    line, last) {
  last = ""
  while ((getline line < path) > 0) if (line ~ /[^ \t]/) last = line
  close(path)
  return last
}
NR == 1 { next }
{
  n = ++rows
  name[n] = $5; format[n] = ($2 == "lv2" ? "LV2" : "VST 2.4"); package[n] = $4
  outcome[n] = $6; status[n] = $7; seconds[n] = $8; turtle[n] = $10
  if ($6 == "not installed") next
  path = out "/" $9
  while ((getline line < path) > 0) {
    # A check line: number, name, verdict, two spaces, reason. Details (with -v) are indented.
    if (match(line, /^ ?[0-9]+ [a-z][a-z-]* +(PASS|WARN|FAIL)  /)) {
      split(substr(line, 1, RLENGTH), f, " ")
      number = f[1] + 0
      checkName[number] = f[2]
      if (number > checks) checks = number
      verdict[n, number] = f[3]
      count[n, f[3]]++
      total[f[3]]++
      if (f[3] == "FAIL") fails[n] = fails[n] "- **" name[n] "** (" format[n] "), " f[2] ": " substr(line, RLENGTH + 1) "\n"
    }
  }
  close(path)
  if (!(n SUBSEP "PASS" in count) && !(n SUBSEP "WARN" in count) && !(n SUBSEP "FAIL" in count))
    unfinished[n] = lastLine(path)
  if (turtle[n] != "") {
    path = out "/" turtle[n]
    errors = warnings = 0
    while ((getline line < path) > 0) {
      if (line ~ /^error: /) errors++
      else if (line ~ /^warning: /) warnings++
      else continue
      # message | subject | predicate | object: the kind of message and what it is about.
      split(line, part, / [|] /)
      object = term(part[4]); if (length(object) > 40) object = substr(object, 1, 37) "..."
      kind = shorten(part[1]) (part[3] != "" ? ": " term(part[3]) " " object : "")
      if (!((n, kind) in kinds)) order[n] = order[n] SUBSEP kind
      kinds[n, kind]++
    }
    close(path)
    if (line ~ /not installed/) turtleCell[n] = "not installed"
    else turtleCell[n] = (errors + warnings == 0 ? "no error" : errors " error" (errors == 1 ? "" : "s") \
                          (warnings ? ", " warnings " warning" (warnings == 1 ? "" : "s") : ""))
  } else turtleCell[n] = "(VST 2.4)"
}
END {
  print "# What `ombrelux validate` finds on plug-ins from Debian 12\n"
  while ((getline line < (out "/run-info.txt")) > 0) print "- " line
  print ""
  legend = ""
  for (c = 1; c <= checks; c++) legend = legend (c > 1 ? ", " : "") c " " checkName[c]
  print "Checks: " legend ". In the table P is PASS, W is WARN, **F** is FAIL."
  print "lv2lint is not packaged for Debian and this machine has no network, so it could not be run;"
  print "the last column is what lv2_validate (lv2-dev: sord_validate against the LV2 vocabularies)"
  print "says of each LV2 plug-in'\''s Turtle. It checks the data only and never loads the plug-in.\n"

  header = "| # | plug-in | format |"; rule = "|---|---|---|"
  for (c = 1; c <= checks; c++) { header = header " " c " |"; rule = rule ":-:|" }
  print header " PASS / WARN / FAIL | s | lv2_validate |"
  print rule "---|--:|---|"
  for (n = 1; n <= rows; n++) {
    if (outcome[n] == "not installed") { skipped++; continue }
    if (n in unfinished) notRun++
    else if (format[n] == "LV2") lv2++; else vst++
    row = "| " n " | " cell(name[n]) " | " format[n] " |"
    for (c = 1; c <= checks; c++) {
      v = verdict[n, c]
      row = row " " (v == "PASS" ? "P" : v == "WARN" ? "W" : v == "FAIL" ? "**F**" : "–") " |"
    }
    if (n in unfinished) tally = "did not run"
    else tally = count[n, "PASS"] + 0 " / " count[n, "WARN"] + 0 " / " count[n, "FAIL"] + 0
    if (outcome[n] != "ran") tally = tally ", " outcome[n]
    if (count[n, "FAIL"]) failing++
    print row " " tally " | " seconds[n] " | " turtleCell[n] " |"
  }
  print ""
  print lv2 + vst " plug-ins checked (" lv2 + 0 " LV2, " vst + 0 " VST 2.4): " total["PASS"] + 0 " PASS, " \
        total["WARN"] + 0 " WARN, " total["FAIL"] + 0 " FAIL; " failing + 0 " plug-ins with at least one FAIL." \
        (notRun ? " " notRun " more where no check ran (below)." : "")

  print "\n## Each FAIL\n"
  none = 1
  for (n = 1; n <= rows; n++) if (n in fails) { printf "%s", fails[n]; none = 0 }
  if (none) print "None."

  first = 1
  for (n = 1; n <= rows; n++) {
    if (!(n in unfinished) && outcome[n] == "ran" && (status[n] == 0 || status[n] == 1)) continue
    if (outcome[n] == "not installed") continue
    if (first) { print "\n## Runs that ended otherwise\n"; first = 0 }
    print "- **" name[n] "** (" format[n] "): " ((n in unfinished) ? "no check ran, " : "") \
          (outcome[n] == "ran" ? "" : outcome[n] ", ") "exit status " status[n] \
          ((n in unfinished) ? "; last line: " unfinished[n] : "")
  }

  if (skipped) {
    print "\n## Not installed, skipped\n"
    for (n = 1; n <= rows; n++)
      if (outcome[n] == "not installed") print "- " name[n] " (" format[n] ", Debian package " package[n] ")"
  }

  print "\n## What lv2_validate says\n"
  for (n = 1; n <= rows; n++) {
    if (format[n] != "LV2" || outcome[n] == "not installed") continue
    if (!(n in order)) { print "- **" name[n] "**: " turtleCell[n]; continue }
    print "- **" name[n] "**: " turtleCell[n]
    k = split(substr(order[n], 2), listed, SUBSEP)
    for (i = 1; i <= k; i++)
      print "  - " cell(listed[i]) (kinds[n, listed[i]] > 1 ? " (" kinds[n, listed[i]] " times)" : "")
  }
}' "$out/runs.tsv"
