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

gb=$bindir/gst-batch
"$gb" run --help | head -n 1 | grep -qx "Usage: gst-batch STEP \[OPTIONS\] ARGUMENTS" || fail "gst-batch run --help"
"$gb" status out --version | grep -qx "gst-batch (gstcalc) $version" || fail "gst-batch status --version"
rc=0; "$gb" run out -j 0 2>err || rc=$?
[ "$rc" = 2 ] && grep -qx "gst-batch: -j needs a positive number, not '0'; see gst-batch --help" err || fail "gst-batch run out -j 0: $rc $(cat err)"

gp=$bindir/gst-plot
if [ -x "$gp" ]; then
  "$gp" curves --help | head -n 1 | grep -q "^Usage: gst-plot map" || fail "gst-plot curves --help"
  "$gp" map --swap "$examples/expected/LEVELS.RES" swapped.png --title="A title" --style=points ||
    fail "gst-plot map with options before and after the operands: status $?"
  [ -s swapped.png ] || fail "gst-plot map wrote no picture"
  "$gp" export -- "$examples/expected/LEVELS.RES" --odd.csv && [ -s ./--odd.csv ] || fail "gst-plot export after --"
fi
echo "command line: ok"
