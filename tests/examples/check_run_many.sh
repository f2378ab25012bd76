#!/bin/sh
# examples/run-many, the thin example over gst-batch: the gathered results on standard
# output in control-file order, a failed run reported, status 1, and a used directory
# refused. (gst-batch itself is checked by tests/batch.)
set -eu
bindir=$1 examples=$2
. "$(dirname "$0")/compare.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
crlf() { sed 's/$/\r/'; }

printf 'LEVELS\n100.0  20.0\nNORTH\n' | crlf >north.DAT
printf 'LEVELS\n100.0  20.0\n  COAST\n' | crlf >coast.DAT
printf 'LEVELS\n100.0\n20.0\nHIGHLAND\n' | crlf >highland.DAT
printf 'LOST\n100.0  20.0\nNORTH\nNOWHERE\n' | crlf >lost.DAT

rc=0
"$examples/run-many" -j 3 -b "$bindir" drevok "$examples/data" out \
  north.DAT lost.DAT coast.DAT highland.DAT >all.RES 2>err || rc=$?
[ "$rc" = 1 ] || fail "run-many with a failed run: status $rc"
cmp "$examples/expected/LEVELS.RES" all.RES || fail "gathered results differ"
grep -q "run 00002 (control file lost.DAT) failed with exit status 1: run-time error F6416: OPEN(NOWHERE.GST)" err ||
  fail "failure not reported: $(cat err)"
rc=0
"$examples/run-many" -b "$bindir" fanlir "$examples/data" out north.DAT >/dev/null 2>err || rc=$?
if [ "$rc" != 2 ] || ! grep -q "prepared for drevok, not fanlir" err; then fail "run-many into a used directory: status $rc"; fi
# -h and --help print the usage on standard output, --version the version, wherever
# they are, and nothing is made.
for h in -h --help; do
  "$examples/run-many" drevok -j 2 "$h" >help 2>err || fail "run-many $h: status $?"
  grep -q "^  examples/run-many \[-j JOBS\]" help && [ ! -s err ] || fail "run-many $h: $(cat help err)"
done
"$examples/run-many" -b "$bindir" x --version >version 2>err || fail "run-many --version: status $?"
grep -qx "run-many (gstcalc) [0-9.]*" version && [ ! -s err ] || fail "run-many --version: $(cat version err)"
# The whole command line is checked before anything is made: a mistake anywhere is
# one line, status 2, and no OUTDIR.
refused() {  # EXPECTED MESSAGE, then the arguments
  expect=$1
  shift
  rc=0
  "$examples/run-many" -b "$bindir" "$@" >/dev/null 2>err || rc=$?
  [ "$rc" = 2 ] && [ "$(cat err)" = "run-many: $expect; see run-many --help" ] || fail "run-many $*: status $rc, $(cat err)"
  [ ! -e fresh ] || fail "run-many $*: made OUTDIR"
}
refused "-j needs a positive number, not '=2'" drevok "$examples/data" fresh north.DAT -j '=2'
refused "-j needs a positive number, not '0'" -j0 drevok "$examples/data" fresh north.DAT
refused "-j needs a positive number, not 'x'" drevok "$examples/data" fresh north.DAT -j x
refused "-j needs a value" drevok "$examples/data" fresh north.DAT -j
refused "unknown option '--jobs'" drevok "$examples/data" fresh north.DAT --jobs 2
refused "missing CONTROL" drevok "$examples/data" fresh
# Options after the operands and -j=N; -- ends the options.
"$examples/run-many" drevok "$examples/data" fresh north.DAT -j=2 -b "$bindir" >one.RES 2>err || fail "run-many -j=2: $(cat err)"
[ -s one.RES ] && head -c "$(wc -c <one.RES)" "$examples/expected/LEVELS.RES" | cmp - one.RES ||
  fail "run-many with options after the operands"
cp north.DAT ./-j
"$examples/run-many" -b "$bindir" -- drevok "$examples/data" dashed -j >dashed.RES 2>err || fail "run-many -- ... -j: $(cat err)"
cmp one.RES dashed.RES || fail "run-many with a control file named -j"
echo "run-many: ok"
