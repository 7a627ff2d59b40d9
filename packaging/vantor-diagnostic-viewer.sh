#!/bin/sh
# vantor-diagnostic-viewer — starts the installed viewer. The real program lives in its
# own folder (PREFIX/lib/vantor-diagnostic-viewer) because it looks beside itself for the
# language modules, the help file and LOGS; this script finds that folder from its own
# place, so any installation prefix works.
set -e
self=$(readlink -f "$0")
program=$(dirname "$self")/../lib/vantor-diagnostic-viewer/VantorDiagnosticViewer
# The desktop entry passes "-db %f"; started from the menu there is no file, and a lone
# -db would open an empty window instead of asking for a trace database.
if [ "$#" -eq 1 ] && [ "$1" = "-db" ]; then
  set --
fi
# The usage line (--help) names the command the user typed, not the program behind it.
VDV_COMMAND=${VDV_COMMAND:-$(basename "$0")}
export VDV_COMMAND
exec "$program" "$@"
