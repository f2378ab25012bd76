#!/bin/sh
# -h, --help and --version print and exit 0 without touching the directory; any other
# arguments are ignored and the run is the same as without them.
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
echo "command line: ok"
