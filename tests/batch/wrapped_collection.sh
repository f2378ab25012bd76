# shellcheck shell=sh
# Sourced by the gst-batch checks that run the program through a wrapper, under set -eu,
# with the check's directory in $here and its arguments (BINDIR EXAMPLES) still its own:
# a scratch directory made the current one and removed at exit, the fixed collection in
# it (collection.sh), and the wrapper's maker.
#
#   bindir, examples, work, gb         the check's arguments, the scratch directory and
#                                      gst-batch
#   fail WHAT                          ends the check with "FAIL: WHAT"
#   undo_outside                       run at exit before the scratch directory goes:
#                                      a check that sets up something outside it (a
#                                      cgroup, a mount) redefines it to undo that
#   make_wrapper <BODY                 wrap/drevok: the program as gst-batch starts it,
#                                      the shell commands BODY and then the real program
bindir=$1 examples=$2
# shellcheck disable=SC2154 # here: set by the check that sources this
. "$here/collection.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
undo_outside() { :; }
work=$(mktemp -d)
cleanup() {
  undo_outside
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
# shellcheck disable=SC2034 # for the checks that source this
gb=$bindir/gst-batch
make_collection . "$examples"
fix_collection .

make_wrapper() {
  mkdir -p wrap
  { echo '#!/bin/sh' && cat && echo "exec \"$bindir/drevok\""; } >wrap/drevok
  chmod +x wrap/drevok
}
