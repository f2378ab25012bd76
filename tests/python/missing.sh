#!/bin/sh
# Reports why a Python check cannot run: skipped (77), or failed under CI=true.
echo "not run: $1" >&2
[ "${CI:-}" = true ] && exit 1
exit 77
