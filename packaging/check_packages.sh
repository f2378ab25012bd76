#!/usr/bin/env bash
# Installs and removes the Debian packages in a fresh minimal Debian 12 root, as root:
#   packaging/check_packages.sh DEBDIR [CACHEDIR]
# DEBDIR holds gstcalc, python3-gstcalc and gstcalc-geodata (the release build's
# build/release); CACHEDIR (default build/chroot-cache) keeps the minimal root as a
# tarball and the packages apt fetched, so that a second run downloads nothing but the
# package lists. The root comes from debootstrap (minbase) and the mirror of this
# machine's apt sources.
#
# It checks that a bare install of gstcalc pulls in no GDAL and gstcalc-geodata does;
# that the installed programs run the installed example, gst-plot without the geodata
# module says which package to install and with it writes a GeoTIFF; that python3
# imports the module and its Python files were compiled at install; that removing and
# purging leaves none of the packages' files, no __pycache__, and that neither dpkg
# nor apt warned.
set -euo pipefail

debdir=$(cd "$1" && pwd)
cache=$(mkdir -p "${2:-build/chroot-cache}" && cd "${2:-build/chroot-cache}" && pwd)
suite=bookworm
arch=$(dpkg --print-architecture)
version=$(dpkg-deb -f "$debdir"/gstcalc_*_"$arch".deb Version)
debs=()
for package in gstcalc python3-gstcalc gstcalc-geodata; do
  deb=$debdir/${package}_${version}_$arch.deb
  [ -f "$deb" ] || { echo "check_packages: $deb: no such package" >&2; exit 1; }
  debs+=("$deb")
done

fail() { echo "check_packages: $*" >&2; exit 1; }

# The mirror this machine's apt uses for the suite itself (not its security updates).
mirror() {
  local uri
  uri=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n 1 || true)
  [ -n "$uri" ] || uri=$(sed -n "s/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+${suite}[[:space:]].*/\2/p" \
    /etc/apt/sources.list 2>/dev/null | head -n 1 || true)
  [ -n "$uri" ] || fail "no apt source for $suite on this machine"
  echo "$uri"
}

command -v debootstrap >/dev/null || fail "debootstrap is missing (Debian: debootstrap)"
tarball=$cache/$suite-minbase.tgz
if [ ! -s "$tarball" ]; then
  rm -rf "$cache/make-root"
  debootstrap --variant=minbase --make-tarball="$tarball" "$suite" "$cache/make-root" "$(mirror)" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log"; fail "debootstrap could not fetch $suite"; }
fi

root=$cache/root
work=$(mktemp -d)
cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc"; fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ -d "$root" ] && mountpoint -q "$root/proc"; then umount "$root/proc"; fi
rm -rf "$root"
debootstrap --variant=minbase --unpack-tarball="$tarball" "$suite" "$root" "$(mirror)" >"$cache/debootstrap.log" 2>&1 ||
  { tail -n 20 "$cache/debootstrap.log"; fail "debootstrap could not make the root"; }
mount -t proc proc "$root/proc"
# The machine's own sources (the suite, its updates and security updates), which the
# packages were built against.
rm -f "$root/etc/apt/sources.list"
cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null || true
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/sources.list"
# No terminal in the root: dpkg's output is not passed through one.
echo 'Dpkg::Use-Pty "0";' >"$root/etc/apt/apt.conf.d/90check-packages"
mkdir -p "$cache/archives" "$root/debs"
cp "${debs[@]}" "$root/debs/"
cp "$cache/archives/"*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true

# in_root COMMAND...: runs COMMAND in the root, noninteractive, its output kept in $work/log.
in_root() {
  local status=0
  DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    chroot "$root" "$@" >"$work/log" 2>&1 || status=$?
  [ "$status" = 0 ] || { cat "$work/log"; fail "in the root: $*: status $status"; }
}
# no_warning WHAT: the last command's output holds no warning of apt or dpkg.
no_warning() {
  if grep -Ei "warning|^W: |^E: " "$work/log"; then fail "$1 warned"; fi
}

in_root apt-get update -q
no_warning "apt-get update"

# What each bare install pulls in.
deb_of() { echo "/debs/${1}_${version}_$arch.deb"; }
in_root apt-get install --simulate "$(deb_of gstcalc)"
bare=$(grep -c '^Inst ' "$work/log" || true)
if grep -E '^Inst (libgdal|gdal-)' "$work/log"; then fail "a bare install of gstcalc pulls in GDAL"; fi
in_root apt-get install --simulate "$(deb_of gstcalc)" "$(deb_of gstcalc-geodata)"
gis=$(grep -c '^Inst ' "$work/log" || true)
grep -qE '^Inst libgdal' "$work/log" || fail "gstcalc-geodata does not pull in GDAL"
echo "check_packages: gstcalc alone installs $bare packages, with gstcalc-geodata $gis"

# The programs and the module.
in_root apt-get install -y -q "$(deb_of gstcalc)" "$(deb_of python3-gstcalc)"
no_warning "installing gstcalc and python3-gstcalc"
# Compiled by the package's postinst, before any import could have compiled them.
compiled=$(find "$root/usr/lib/python3/dist-packages/gstcalc" -name '*.pyc' -print)
[ -n "$compiled" ] || fail "python3-gstcalc's Python files were not compiled at install"
in_root /usr/share/doc/gstcalc/examples/run /usr/bin
in_root sh -c 'cd /tmp && /usr/share/doc/gstcalc/examples/run /usr/bin /tmp/example >/dev/null &&
  cmp /tmp/example/LEVELS.RES /usr/share/doc/gstcalc/examples/expected/LEVELS.RES &&
  cmp /tmp/example/PERIODS.PER /usr/share/doc/gstcalc/examples/expected/PERIODS.PER'
# gst-batch(1)'s example on the installed example, as its page gives it.
gzip -dc "$root/usr/share/man/man1/gst-batch.1.gz" | sed -n '/^On the installed example/,/^\.fi/p' | sed -n '/^\.nf/,/^\.fi/p' |
  grep -v '^\.' | sed 's/\\-/-/g' >"$root/tmp/gst-batch-example"
[ -s "$root/tmp/gst-batch-example" ] || fail "gst-batch(1) has no example on the installed example"
in_root sh -e /tmp/gst-batch-example
grep -q '^00002	0	LEVELS.RES	' "$work/log" || { cat "$work/log"; fail "gst-batch(1)'s example did not run both tasks"; }
in_root python3 -c 'import gstcalc, sys; sys.exit(gstcalc.__file__ != "/usr/lib/python3/dist-packages/gstcalc/__init__.py")'
status=0
chroot "$root" /usr/bin/gst-plot export /usr/share/doc/gstcalc/examples/grid/GRID.RES /tmp/grid.tif 2>"$work/err" || status=$?
expected="gst-plot: /tmp/grid.tif: a GeoTIFF needs gst-plot's geodata module (gst-plot-geodata.so), which is not installed: install the package gstcalc-geodata"
[ "$status" = 2 ] && [ "$(cat "$work/err")" = "$expected" ] || fail "gst-plot without its geodata module: status $status: $(cat "$work/err")"

# The geodata module.
in_root apt-get install -y -q "$(deb_of gstcalc-geodata)"
no_warning "installing gstcalc-geodata"
in_root /usr/bin/gst-plot export /usr/share/doc/gstcalc/examples/grid/GRID.RES /tmp/grid.tif
[ -s "$root/tmp/grid.tif" ] || fail "gst-plot with gstcalc-geodata wrote no GeoTIFF"
cp -n "$root/var/cache/apt/archives/"*.deb "$cache/archives/" 2>/dev/null || true

# What the packages installed; then they are removed, installed again and purged.
for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | sort -u >"$work/shipped"
# nothing_left HOW: every file the packages shipped is gone, and every directory of their
# own (a directory others use, such as /usr/bin, stays), with no __pycache__, and dpkg
# knows none of them any more.
nothing_left() {
  local path left
  while IFS= read -r path; do
    [ -n "$path" ] && [ "$path" != / ] || continue
    if [ -e "$root$path" ] && { [ ! -d "$root$path" ] || [ -z "$(dpkg-query --admindir="$root/var/lib/dpkg" -S "$path" 2>/dev/null)" ]; }; then
      fail "$path is left after $1"
    fi
  done <"$work/shipped"
  left=$(find "$root/usr" "$root/etc" "$root/var/lib/dpkg/info" \( -name '*gstcalc*' -o -name 'gst-plot*' -o -name drevok \
    -o -name fanlir -o -name 'gst-batch*' -o -path '*/gstcalc/__pycache__*' \) -print)
  [ -z "$left" ] || fail "left after $1: $left"
  if dpkg-query --admindir="$root/var/lib/dpkg" -W python3-gstcalc gstcalc-geodata gstcalc >/dev/null 2>&1; then
    fail "dpkg still knows the packages after $1"
  fi
}
in_root apt-get remove -y -q python3-gstcalc gstcalc-geodata gstcalc
no_warning "apt-get remove"
nothing_left "apt-get remove"
in_root apt-get install -y -q "$(deb_of gstcalc)" "$(deb_of python3-gstcalc)" "$(deb_of gstcalc-geodata)"
no_warning "installing the three packages again"
in_root python3 -c 'import gstcalc'
in_root apt-get purge -y -q python3-gstcalc gstcalc-geodata gstcalc
no_warning "apt-get purge"
nothing_left "apt-get purge"
echo "check_packages: gstcalc, python3-gstcalc and gstcalc-geodata $version install, run, remove and purge cleanly in a minimal $suite"
