# shellcheck shell=sh
# Sourced by the checks: comparing a directory where examples/run ran with the expected files.

fail() { echo "FAIL: $*" >&2; exit 1; }

# same_example WORKDIR EXPECTEDDIR: every expected file is there byte for byte, and
# neither program wrote to standard error.
same_example() {
  for f in "$2"/*; do
    name=$(basename "$f")
    cmp "$f" "$1/$name" || fail "$1/$name differs from $f"
  done
  for prog in drevok fanlir; do
    [ ! -s "$1/$prog.stderr" ] || fail "$prog wrote to standard error: $(cat "$1/$prog.stderr")"
  done
}
