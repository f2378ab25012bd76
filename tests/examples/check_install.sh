#!/bin/sh
# cmake --install into a fresh prefix gives both programs, the tools, their man pages,
# the manual with what it links to and the example, and the installed example and
# gst-batch run the installed programs; the programs' part alone names the package that
# gst-plot's missing geodata module comes in.
set -eu
cmake=$1 build=$2 version=$3
. "$(dirname "$0")/compare.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install: $(cat "$work/install.log")"
progs="drevok fanlir gst-batch"
# gst-plot, where cairo let it be built: beside the programs in the build tree too.
if [ -d "$build/plot" ]; then
  [ -x "$build/gst-plot" ] || fail "gst-plot is not beside the programs in $build"
  progs="$progs gst-plot"
fi
for prog in $progs; do
  [ -x "$prefix/bin/$prog" ] || fail "$prog not installed"
  page=$(ls "$prefix/share/man/man1/$prog.1"* 2>/dev/null) || fail "man page of $prog not installed"
  case $page in *.gz) gzip -dc "$page" ;; *) cat "$page" ;; esac | grep -q "^\.TH $(echo "$prog" | tr "[:lower:]" "[:upper:]") 1" \
    || fail "$page is not the man page of $prog"
  "$prefix/bin/$prog" --version | grep -qx "$prog (gstcalc) $version" || fail "installed $prog --version"
  # SEE ALSO names every other program and tool, and the installed manual.
  see_also=$(case $page in *.gz) gzip -dc "$page" ;; *) cat "$page" ;; esac | sed -n '/^\.SH "SEE ALSO"/,$p')
  for other in drevok fanlir gst-batch gst-plot; do
    [ "$other" = "$prog" ] || echo "$see_also" | grep -q "^\.BR $other (1)" || fail "$page: SEE ALSO lacks $other"
  done
  echo "$see_also" | grep -q "/usr/share/doc/gstcalc/README.md" || fail "$page: SEE ALSO lacks the manual's path"
done
examples=$prefix/share/doc/gstcalc/examples
doc=$prefix/share/doc/gstcalc
[ -f "$doc/README.md" ] || fail "README.md not installed"
# Every file the installed manual links to is installed beside it.
grep -o '](\([^)#][^)]*\))' "$doc/README.md" | sed 's/^](\(.*\))$/\1/' | sort -u | while read -r link; do
  [ -f "$doc/$link" ] || fail "the installed README.md links to $link, which is not installed"
done
cmp "$(dirname "$0")/../../examples/grid/GRID.RES" "$examples/grid/GRID.RES" || fail "the gridded result is not installed"
"$examples/run" "$prefix/bin" "$work/run" >/dev/null || fail "installed example: status $?"
same_example "$work/run" "$examples/expected"
# The installed gst-batch runs the installed program beside it.
"$prefix/bin/gst-batch" prepare drevok "$examples/data" "$work/many" "$examples/data/DREVOK.DAT" >/dev/null &&
  "$prefix/bin/gst-batch" run "$work/many" >/dev/null || fail "installed gst-batch: status $?"
grep -qx "$(printf 'executable\t%s' "$prefix/bin/drevok")" "$work/many/gst-batch.manifest" || fail "gst-batch used another drevok"
cmp "$examples/expected/LEVELS.RES" "$work/many/gathered.RES" || fail "installed gst-batch results"
# The installed gst-plot finds its installed geodata module, where GDAL let it be built.
if [ -f "$build/gst-plot-geodata.so" ]; then
  "$prefix/bin/gst-plot" export "$examples/expected/LEVELS.RES" "$work/sites.gpkg" 2>"$work/gpkg.err" &&
    [ -s "$work/sites.gpkg" ] || fail "installed gst-plot without its geodata module: $(cat "$work/gpkg.err")"
  # The shipped gridded result makes a raster.
  "$prefix/bin/gst-plot" export "$examples/grid/GRID.RES" "$work/grid.tif" 2>"$work/tif.err" &&
    [ -s "$work/grid.tif" ] || fail "installed gst-plot on the shipped grid: $(cat "$work/tif.err")"
fi
# The programs' part alone (the package gstcalc): gst-plot asked for a GeoTIFF says in one
# line which package brings the module, and writes nothing.
if [ -f "$build/gst-plot-geodata.so" ]; then
  bare=$work/bare
  "$cmake" --install "$build" --prefix "$bare" --component programs >"$work/bare.log" || fail "install --component programs: $(cat "$work/bare.log")"
  [ -z "$(find "$bare" -name "*.so")" ] || fail "the component programs installs a module: $(find "$bare" -name "*.so")"
  status=0
  "$bare/bin/gst-plot" export "$examples/grid/GRID.RES" "$work/bare.tif" 2>"$work/bare.err" || status=$?
  [ "$status" = 2 ] && [ ! -e "$work/bare.tif" ] || fail "gst-plot without its geodata module: status $status"
  expected="gst-plot: $work/bare.tif: a GeoTIFF needs gst-plot's geodata module (gst-plot-geodata.so), which is not installed: install the package gstcalc-geodata"
  [ "$(cat "$work/bare.err")" = "$expected" ] || fail "gst-plot without its geodata module said: $(cat "$work/bare.err")"
fi
echo "install: ok"
