#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's prefix (never the user's own).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
exec "$WINE64" "$@"
