#!/bin/sh
# cmake --install puts gstcalc where its interpreter looks for the prefix given then,
# whatever prefix the build was configured with. Each install goes into a root of its
# own (DESTDIR) under a prefix the interpreter searches; the interpreter's own site
# module, with its prefixes moved into that root, finds the directories there as it
# finds the real ones, and gstcalc is imported from the root with PYTHONPATH unset.
set -eu
cmake=$1 build=$2 python=$3
. "$(dirname "$0")/compare.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset PYTHONPATH
export PYTHONDONTWRITEBYTECODE=1

# Debian's interpreter searches /usr/local (for what users install) and /usr (Debian's
# packages, in its scheme deb_system); another interpreter its own prefix.
prefixes=$("$python" -c 'import sys, sysconfig; print("/usr/local /usr" if "deb_system" in sysconfig.get_scheme_names() else sys.prefix)')
for prefix in $prefixes; do
  root=$work/root$(echo "$prefix" | tr / _)
  DESTDIR=$root "$cmake" --install "$build" --prefix "$prefix" --component python >"$work/install.log" 2>&1 ||
    fail "install under $prefix: $(cat "$work/install.log")"
  # -S: no site directories but the root's, added by site.main() before the real ones
  # (where numpy is); the current directory is the scratch one.
  found=$(cd "$work" && "$python" -S -c '
import site, sys
root = sys.argv[1]
site.PREFIXES[:] = [root + p for p in site.PREFIXES] + site.PREFIXES
site.ENABLE_USER_SITE = False
site.main()
import gstcalc
print(gstcalc.__file__)
' "$root" 2>"$work/import.err") || fail "installed under $prefix, gstcalc is not found: $(cat "$work/import.err")"
  case $found in
    "$root$prefix"/*) ;;
    *) fail "installed under $prefix, gstcalc was imported from $found" ;;
  esac
  # Under /usr, Debian's own packages' directory.
  if [ "$prefix" = /usr ]; then
    debian=$("$python" -c 'import sysconfig; print(sysconfig.get_path("platlib", "deb_system"))')
    [ "$found" = "$root$debian/gstcalc/__init__.py" ] || fail "installed under /usr into $found, not $debian"
  fi
done
echo "python install: ok"
