#!/bin/sh
# Reports why the Python tests cannot run: skipped (77), or failed under CI=true.
echo "python tests not run: $1" >&2
[ "${CI:-}" = true ] && exit 1
exit 77
