#!/usr/bin/env bash
# Prepares the build tree's Wine prefix once: headless (null graphics driver), the face
# name "Arial" served by Liberation Sans, and a CJK fallback so Chinese text gets glyphs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# The stamp names the version of these settings: a prefix made by an older version is
# brought up to date.
stamp="$WINEPREFIX/.vandrel-ready-2"
[ -f "$stamp" ] && exit 0

mkdir -p "$WINEPREFIX"
"$WINE64" wineboot -i >/dev/null 2>&1 || true
reg() { "$WINE64" reg add "$@" /f >/dev/null 2>&1; }
# VANDREL_WINE_DISPLAY=1 keeps Wine's display driver (a prefix for pictures under Xvfb).
[ "${VANDREL_WINE_DISPLAY:-0}" = 1 ] || reg 'HKCU\Software\Wine\Drivers' /v Graphics /d null
reg 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans'
# A crashing program prints its backtrace and ends instead of waiting on a crash
# dialog that nobody can see.
reg 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for family in 'Liberation Sans' 'Arial' 'Tahoma' 'MS Shell Dlg' 'MS Shell Dlg 2' 'Microsoft Sans Serif'; do
  reg "$link" /v "$family" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei'
done
"$WINESERVER" -w
touch "$stamp"
