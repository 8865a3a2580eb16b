#!/usr/bin/env bash
# Drags on the docked folder of scripts/folder-screenshot.sh: a file of the grid
# onto a folder item (moved into it), a file resting on a folder until it
# springs open and dropped there, and a file from another program dropped onto
# the grid with Ctrl (copied in). Pictures beside OUT; the files are checked
# on disk.
#
#   BUILD=build OUT=build/folder-drag.png [QUIVER_COMPOSITOR=picom] scripts/folder-drag-screenshot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD=${BUILD:-build}
export OUT=${OUT:-$BUILD/folder-drag.png}
export EXTRA_TARGETS=dragsource
export DRIVE_SCRIPT=scripts/folder-drag-steps.sh
log=$(mktemp /tmp/quiver-folder-drag.XXXXXX)
trap 'rm -f "$log"' EXIT
scripts/folder-screenshot.sh 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if grep -q '^folder-drag: .*FAILED' "$log"; then status=1; fi
exit "$status"
