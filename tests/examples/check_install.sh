#!/bin/sh
# cmake --install into a fresh prefix gives both programs, gst-batch, their man pages
# and the example, and the installed example and gst-batch run the installed programs.
set -eu
cmake=$1 build=$2 version=$3
. "$(dirname "$0")/compare.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install: $(cat "$work/install.log")"
for prog in drevok fanlir gst-batch; do
  [ -x "$prefix/bin/$prog" ] || fail "$prog not installed"
  page=$(ls "$prefix/share/man/man1/$prog.1"* 2>/dev/null) || fail "man page of $prog not installed"
  case $page in *.gz) gzip -dc "$page" ;; *) cat "$page" ;; esac | grep -q "^\.TH $(echo "$prog" | tr "[:lower:]" "[:upper:]") 1" \
    || fail "$page is not the man page of $prog"
  "$prefix/bin/$prog" --version | grep -qx "$prog (gstcalc) $version" || fail "installed $prog --version"
done
examples=$prefix/share/doc/gstcalc/examples
[ -f "$prefix/share/doc/gstcalc/README.md" ] || fail "README.md not installed"
"$examples/run" "$prefix/bin" "$work/run" >/dev/null || fail "installed example: status $?"
same_example "$work/run" "$examples/expected"
# The installed gst-batch runs the installed program beside it.
"$prefix/bin/gst-batch" prepare drevok "$examples/data" "$work/many" "$examples/data/DREVOK.DAT" >/dev/null &&
  "$prefix/bin/gst-batch" run "$work/many" >/dev/null || fail "installed gst-batch: status $?"
grep -qx "$(printf 'executable\t%s' "$prefix/bin/drevok")" "$work/many/gst-batch.manifest" || fail "gst-batch used another drevok"
cmp "$examples/expected/LEVELS.RES" "$work/many/gathered.RES" || fail "installed gst-batch results"
echo "install: ok"
