#!/usr/bin/env bash
# Scripts that share a prefix's wineserver (see start_wine in common.sh): the first
# starts it, one that leaves while another still runs leaves it running, the last to
# leave stops it, one that died without leaving does not keep it alive, and a server
# that none of them started is never stopped. Runs in a prefix of its own under WORK,
# with only the server (no Wine programs), so the tests' own prefix is not touched.
#   bash scripts/wine-server-test.sh WORK
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=${1:?usage: wine-server-test.sh WORK}
rm -rf "$work" && mkdir -p "$work/prefix"
export VANDREL_WINEPREFIX=$work/prefix
source "$here/common.sh"

declare -A pids
# A stand-in for one of the scripts: it registers as start_wine does, says so, and
# leaves (through its exit trap) when told. The stand-ins are subshells of this one,
# so they share its $$: only their own process ids tell them apart.
enter() {
  ( claim_wineserver; trap release_wineserver EXIT
    touch "$work/$1.in"; while [ ! -e "$work/$1.go" ]; do sleep 0.05; done ) &
  pids[$1]=$!
  while [ ! -e "$work/$1.in" ]; do sleep 0.05; done
}
leave() { touch "$work/$1.go"; wait "${pids[$1]}"; }

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$WINESERVER" -k 2>/dev/null || true  # the server of this test's own prefix
}
trap cleanup EXIT

failed=0
check() {  # WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAIL: $1 (server \"$3\", expected \"$2\")"; failed=1; fi
}

enter first
started=$(wineserver_of_prefix)
[ -n "$started" ] || { echo "FAIL: the first script started no server"; exit 1; }
enter second
leave first
check "the first script to leave stopped the server the second still uses" "$started" "$(wineserver_of_prefix)"
leave second
check "the last script to leave left the server running" "" "$(wineserver_of_prefix)"

enter crashed
kill -KILL "${pids[crashed]}"; wait "${pids[crashed]}" 2>/dev/null || true
enter after_crash
leave after_crash
check "a script that died without leaving kept the server running" "" "$(wineserver_of_prefix)"

"$WINESERVER" -p  # someone's own server, started outside the scripts
own=$(wineserver_of_prefix)
enter visitor
leave visitor
check "a script stopped a server that none of the scripts started" "$own" "$(wineserver_of_prefix)"

[ "$failed" = 0 ] && echo "wine-server-test: passed"
exit "$failed"
