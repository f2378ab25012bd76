#!/bin/sh
# examples/run on the built programs reproduces the committed results, standard output
# and scratch file byte for byte.
set -eu
bindir=$1 examples=$2
. "$(dirname "$0")/compare.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$examples/run" "$bindir" "$work/run" >"$work/printed" || fail "examples/run ended with status $?"
same_example "$work/run" "$examples/expected"
# What it prints: both programs' output and both result files, without CR.
grep -q '^-- exit status 0$' "$work/printed" || fail "no exit status printed"
tr -d '\r' <"$examples/expected/LEVELS.RES" >"$work/levels"
grep -qxF -f "$work/levels" "$work/printed" || fail "LEVELS.RES not printed"
# Without a working directory the scratch directory is removed again.
mkdir "$work/tmp"
TMPDIR=$work/tmp "$examples/run" "$bindir" >/dev/null || fail "examples/run without WORKDIR: status $?"
[ -z "$(ls -A "$work/tmp")" ] || fail "examples/run left its scratch directory behind"
echo "example: ok"
