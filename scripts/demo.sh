#!/usr/bin/env bash
# The main job: runs the demo scene in the development host and prints its trace.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
SETUP_NATIVE=0 bash "$ROOT/scripts/setup.sh"
start_wine
cd "$WIN_BUILD/devhost"
"$WINE64" ./devhost.exe "$ROOT/devhost/scenarios/demo.json" "$@"
