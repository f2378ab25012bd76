#!/bin/sh
# The programs: -h, --help and --version print and exit 0 without touching the
# directory; any other arguments are ignored and the run is the same as without them.
# The programs and the tools alike: --help and --version exit 1, saying nothing, when
# standard output cannot be written. The tools: --help after a subcommand, and options
# anywhere with their values after "=" or as the next argument.
set -eu
bindir=$1 version=$2 examples=$3
. "$(dirname "$0")/compare.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for prog in drevok fanlir; do
  exe=$bindir/$prog
  upper=$(echo "$prog" | tr "[:lower:]" "[:upper:]")
  empty=$work/$prog-empty
  mkdir "$empty"
  cd "$empty"

  "$exe" --help >help 2>err || fail "$prog --help: status $?"
  head -n 1 help | grep -qx "Usage: $prog \[-h | --help | --version\]" || fail "$prog --help: $(cat help)"
  grep -q "$upper.DAT" help || fail "$prog --help does not name $upper.DAT"
  "$exe" -h >h || fail "$prog -h: status $?"
  cmp help h || fail "$prog -h differs from --help"
  "$exe" anything --version --help >vh || fail "$prog --version --help: status $?"
  cmp help vh || fail "$prog: --help does not win over --version"

  "$exe" --version >version 2>>err || fail "$prog --version: status $?"
  printf '%s (gstcalc) %s\n' "$prog" "$version" | cmp - version || fail "$prog --version: $(cat version)"
  [ ! -s err ] || fail "$prog wrote to standard error: $(cat err)"
  # Neither flag reads the control file or creates the scratch file.
  [ "$(ls)" = "$(printf 'err\nh\nhelp\nversion\nvh')" ] || fail "$prog: files appeared: $(ls)"
  rm -f err h help version vh

  # Other arguments change nothing, also in a failing run (no control file here).
  rc=0; "$exe" >out1 2>err1 || rc=$?
  [ "$rc" = 1 ] || fail "$prog without control file: status $rc"
  rm -f TMP
  rc=0; "$exe" -x --verbose file.DAT >out2 2>err2 || rc=$?
  [ "$rc" = 1 ] || fail "$prog with arguments, without control file: status $rc"
  cmp out1 out2 && cmp err1 err2 || fail "$prog: arguments changed a failing run"
  printf '\r\nrun-time error F6416: OPEN(%s.DAT)\r\n- file not found\r\n' "$upper" | cmp - err2 \
    || fail "$prog: unexpected report: $(cat err2)"

  run=$work/$prog-run
  mkdir "$run"
  cp "$examples"/data/* "$run"/
  cd "$run"
  "$exe" some arguments >"$prog.stdout" 2>"$prog.stderr" || fail "$prog with arguments: status $?"
  cmp "$examples/expected/$prog.stdout" "$prog.stdout" || fail "$prog with arguments: other output"
  [ ! -s "$prog.stderr" ] || fail "$prog with arguments wrote to standard error"
  for f in LEVELS.RES PERIODS.PER; do
    [ ! -f "$f" ] || cmp "$examples/expected/$f" "$f" || fail "$prog with arguments: $f differs"
  done
done

cd "$work"
for exe in drevok fanlir gst-batch gst-plot; do
  [ -x "$bindir/$exe" ] || continue  # gst-plot is built only where cairo is
  for flag in --help --version; do
    "$bindir/$exe" $flag >/dev/null || fail "$exe $flag: status $?"
    rc=0; "$bindir/$exe" $flag >/dev/full 2>err || rc=$?
    [ "$rc" = 1 ] && [ ! -s err ] || fail "$exe $flag without standard output: status $rc, $(cat err)"
  done
done

# Both tools: the usage lists each subcommand's options as they are taken. Every
# option of a subcommand's synopsis is known to it (a missing value or operand is
# what fails), every word of a choice is taken, and an option it does not list is
# refused as unknown.
synopses() {  # TOOL: a line "SUBCOMMAND OPTION[=CHOICES]..." per subcommand
  "$1" --help | awk -v tool="$(basename "$1")" '
    /^$/ { exit }                      # the synopsis ends at the first blank line
    { start = 1 }
    $1 == "Usage:" { $1 = ""; $0 = $0 }
    $1 == tool {                       # a subcommand: its name, then its options
      if (line != "") print line
      line = $2
      if ($2 == "--help") { line = ""; next }
      start = 3
    }
    { gsub(/[][()]/, " "); gsub(/ [|] /, " "); opt = 0
      for (i = start; i <= NF; i++) {
        if ($i ~ /^-/) { line = line " " $i; opt = 1 }
        else if (opt && $i ~ /[|]/) { line = line "=" $i; opt = 0 }
        else opt = 0
      } }
    END { if (line != "") print line }'
}
agree() {  # TOOL
  tool=$1 name=$(basename "$1")
  synopses "$tool" >synopsis
  [ "$(wc -l <synopsis)" -ge 3 ] || fail "$name --help: no synopsis: $(cat synopsis)"
  all=$(cut -s -d' ' -f2- synopsis | tr ' ' '\n' | sed 's/=.*//' | sort -u)
  while read -r sub opts; do
    for o in $opts; do
      option=${o%%=*}
      rc=0; "$tool" "$sub" "$option" >/dev/null 2>err || rc=$?
      [ "$rc" = 2 ] && ! grep -q "unknown option" err || fail "$name $sub $option, in its synopsis: $rc $(cat err)"
      [ "$option" = "$o" ] && continue
      for word in $(echo "${o#*=}" | tr '|' ' '); do
        rc=0; "$tool" "$sub" "$option" "$word" >/dev/null 2>err || rc=$?
        grep -q "^$name: missing " err || fail "$name $sub $option $word, a choice of its synopsis: $rc $(cat err)"
      done
    done
    for option in $all; do
      case " $opts " in *" $option "* | *" $option="*) continue ;; esac
      rc=0; "$tool" "$sub" "$option" >/dev/null 2>err || rc=$?
      grep -qx "$name: unknown option '$option'; see $name --help" err || fail "$name $sub $option, not in its synopsis: $(cat err)"
    done
  done <synopsis
}

gb=$bindir/gst-batch
agree "$gb"
"$gb" run --help | head -n 1 | grep -q "^Usage: gst-batch check " || fail "gst-batch run --help"
"$gb" --help | tr '\n' ' ' | tr -s ' ' | grep -q "write OUTDIR/gathered.RES (.PER), OUTDIR/index" || fail "gst-batch --help: gathered files"
"$gb" status out --version | grep -qx "gst-batch (gstcalc) $version" || fail "gst-batch status --version"
# Usage mistakes: one line, status 2, the way to the help at its end.
usage_error() {  # EXPECTED MESSAGE, then the command
  expect=$1
  shift
  rc=0; "$@" >/dev/null 2>err || rc=$?
  [ "$rc" = 2 ] && [ "$(cat err)" = "$expect" ] || fail "$*: status $rc, $(cat err)"
}
usage_error "gst-batch: -j needs a positive number, not '0'; see gst-batch --help" "$gb" run out -j 0
usage_error "gst-batch: -j needs a positive number, not '=2'; see gst-batch --help" "$gb" run out -j '=2'
usage_error "gst-batch: unknown option '--bogus'; see gst-batch --help" "$gb" run out --bogus
usage_error "gst-batch: unknown subcommand 'walk'; expected check, prepare, run, submit, gather, status or task; see gst-batch --help" "$gb" walk
usage_error "gst-batch: missing OUTDIR; see gst-batch --help" "$gb" run -j=2
# -j=2 is -j 2; one control file is one.
"$gb" check -j=2 drevok "$examples/data" "$examples/data/DREVOK.DAT" 2>err || fail "gst-batch check -j=2: $(cat err)"
[ "$(cat err)" = "gst-batch: $examples/data/DREVOK.DAT: 3 of 27 values are lower bounds (B 1, BL 1, BR 1): no row reaches TMAX/PER, the value is the last row's position
gst-batch: lower bounds: 3 of 27 values, in 1 of 1 good control files
gst-batch: checked 1 control file: 0 would fail" ] || fail "gst-batch check of one control file: $(cat err)"
# PER above TMAX with whole counts: every B is a lower bound, and check says so.
printf 'LEVELS\n100.0  200.0\nNORTH\nCOAST\nHIGHLAND\n' >per200.DAT
"$gb" check drevok "$examples/data" per200.DAT 2>err || fail "gst-batch check per200.DAT: $(cat err)"
grep -qx "gst-batch: per200.DAT: warning: TMAX/PER lies below the last count of every block: every B is a lower bound, the largest class observed, not a return level" err ||
  fail "gst-batch check of PER above TMAX: $(cat err)"

gp=$bindir/gst-plot
if [ -x "$gp" ]; then
  agree "$gp"
  "$gp" curves --help | head -n 1 | grep -q "^Usage: gst-plot map " || fail "gst-plot curves --help"
  usage_error "gst-plot: --value takes B, BL, BR, spread or T, not 'Q'; see gst-plot --help" "$gp" map --value Q r o.png
  usage_error "gst-plot: missing OUTPUT; see gst-plot --help" "$gp" export r
  usage_error "gst-plot: unknown subcommand 'draw'; expected map, curves, export or serve; see gst-plot --help" "$gp" draw
  "$gp" map --swap "$examples/expected/LEVELS.RES" swapped.png --title="A title" --style=points ||
    fail "gst-plot map with options before and after the operands: status $?"
  [ -s swapped.png ] || fail "gst-plot map wrote no picture"
  "$gp" export -- "$examples/expected/LEVELS.RES" --odd.csv && [ -s ./--odd.csv ] || fail "gst-plot export after --"
fi
echo "command line: ok"
