# shellcheck shell=sh
# Sourced by the gst-batch checks: a collection of DREVOK control files over the
# example's table files, some of which fail, and the fix for them.
#
#   make_collection DIR EXAMPLES   DIR/data dir (table files), DIR/controls/*.DAT and
#                                  DIR/list (the control files in order, one a line)
#   fix_collection DIR             makes every failing control file good
#   expected_check                 what gst-batch check prints before the fix
#   direct_results DIR BINDIR      the good runs' results, each run by hand

crlf() { sed 's/$/\r/'; }

# What gst-batch check prints for the collection before the fix.
expected_check() {
  echo "controls/05 lost.DAT:4: run-time error F6416: OPEN(NOWHERE.GST) - file not found"
  echo "controls/11 bad number.DAT:2: run-time error F6103: READ(DREVOK.DAT) - invalid number in input"
  echo "controls/16 zero per.DAT:3: run-time error M6103: MATH - floating-point error: divide by zero"
}

# The failure report and the check output reduced to "CONTROL: REPORT" lines, so that
# the two can be compared.
failures_as_reports() { sed "s/^run [0-9]* (control file \(.*\)) failed with exit status [0-9]*: /\1: /" "$1"; }
check_as_reports() { sed "s/:[0-9]*: /: /" "$1"; }

# direct_results DIR BINDIR: the result files of the good control files of DIR/list,
# each run by hand in a directory of its own, one after the other.
direct_results() {
  k=0
  while IFS= read -r control; do
    k=$((k + 1))
    d=$1/direct/$k
    mkdir -p "$d"
    cp "$1/$control" "$d/DREVOK.DAT"
    cp "$1/data dir/"*.GST "$d/"
    if (cd "$d" && "$2/drevok" >/dev/null 2>&1); then cat "$d"/*.RES; fi
  done <"$1/list"
}

make_collection() {
  mkdir -p "$1/data dir" "$1/controls"
  cp "$2/data/NORTH.GST" "$2/data/COAST.GST" "$2/data/HIGHLAND.GST" "$1/data dir/"
  cp "$2/data/NORTH.GST" "$1/data dir/NO RTH.GST"
  : >"$1/list"
  i=0
  for per in 20 10 50 5 20 25 30 40 15 60 20 80 12 8 100 20 35 45 55 65 70 75; do
    i=$((i + 1))
    n=$(printf %02d "$i")
    case $i in
      5) name="$n lost" body='LOST\n100.0  20.0\nNORTH\nNOWHERE\nCOAST\n' ;;
      11) name="$n bad number" body='BAD\n100.0  2x0.0\nNORTH\n' ;;
      16) name="$n zero per" body='ZERO\n100.0  0.0\nCOAST\n' ;;
      7) name="$n it's \$odd" body="ODD\n100.0  $per.0\nNO RTH\n  COAST\n" ;;
      *) name="$n good" body="R$n\n100.0\n$per.0\nNORTH\nCOAST\nHIGHLAND\n" ;;
    esac
    # shellcheck disable=SC2059 # the body is a format of our own
    printf "$body" | crlf >"$1/controls/$name.DAT"
    echo "controls/$name.DAT" >>"$1/list"
  done
}

fix_collection() {
  cp "$1/data dir/COAST.GST" "$1/data dir/NOWHERE.GST"
  printf 'BAD\n100.0  20.0\nNORTH\n' | crlf >"$1/controls/11 bad number.DAT"
  printf 'ZERO\n100.0  10.0\nCOAST\n' | crlf >"$1/controls/16 zero per.DAT"
}
