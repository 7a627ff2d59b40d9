#!/bin/sh
# vantor-diagnostic-viewer — starts the installed viewer. The real program lives in its
# own folder (PREFIX/lib/vantor-diagnostic-viewer) because it looks beside itself for the
# language modules, the help file and LOGS; this script finds that folder from its own
# place, so any installation prefix works.
set -e
self=$(readlink -f "$0")
program=$(dirname "$self")/../lib/vantor-diagnostic-viewer/VantorDiagnosticViewer
# The desktop entry passes "--files %F": the files a file manager opens with the viewer,
# none when started from the menu (the viewer then asks for a trace database). They go
# to the program as -db FIRST -db2 SECOND ..., which it opens together in one view merged
# by date (a name given twice would be refused).
if [ "${1:-}" = "--files" ]; then
  shift
  n=0
  for file in "$@"; do
    shift
    n=$((n + 1))
    if [ "$n" -eq 1 ]; then set -- "$@" -db "$file"; else set -- "$@" "-db$n" "$file"; fi
  done
fi
# An older entry passed "-db %f"; started from the menu a lone -db would open an empty
# window instead of asking for a trace database.
if [ "$#" -eq 1 ] && [ "$1" = "-db" ]; then
  set --
fi
# The usage line (--help) names the command the user typed, not the program behind it.
VDV_COMMAND=${VDV_COMMAND:-$(basename "$0")}
export VDV_COMMAND
exec "$program" "$@"
