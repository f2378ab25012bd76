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
# -h prints the usage on standard output.
"$examples/run-many" -h >help 2>err || fail "run-many -h: status $?"
grep -q "^  examples/run-many \[-j JOBS\]" help && [ ! -s err ] || fail "run-many -h: $(cat help err)"
echo "run-many: ok"
