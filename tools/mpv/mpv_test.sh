#!/usr/bin/env bash
# vandrel.lua in the real mpv, headless (no video, the null audio output), on a short
# generated song with its lyrics beside it; test_plan.lua plays, seeks and pauses.
#   mpv_test.sh commands WORK           the commands the script runs, with a recording
#                                       program in place of vandrel-send
#   mpv_test.sh host WORK HOST_DIR      the Windows vandrel-send under Wine against a
#                                       development host's scene, which takes pictures
# Everything it starts (mpv, the scene, the tools) is ended on every way out.
set -euo pipefail
mode=$1 work=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/common.sh"
export LC_ALL=C.UTF-8  # titles and paths cross to the tools as UTF-8

for tool in mpv sox; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done

rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits until the file exists, at most $2 seconds.
wait_for_file() {
  local waited=0
  until [ -e "$1" ]; do
    [ "$waited" -lt $(($2 * 10)) ] || return 1
    sleep 0.1
    waited=$((waited + 1))
  done
}

# The song: a tone with a title and an artist, and its lyrics, one line every 4 s.
song="$work/晚风 Evening.flac"
lyrics="$work/晚风 Evening.lrc"
title="晚风 · Evening"
sox -n -r 8000 -c 1 --comment "TITLE=$title" --comment "ARTIST=Tobrel" "$song" synth 32 sine 440 vol 0.1
lines=("第一行 One" Two Three Four Five Six Seven Eight)
for i in "${!lines[@]}"; do printf '[00:%02d.%s]%s\n' $((i * 4)) "$([ "$i" = 0 ] && echo 50 || echo 00)" "${lines[$i]}"; done >"$lyrics"

mpv_pid=
mpv_children() { [ -z "$mpv_pid" ] || cat /proc/"$mpv_pid"/task/*/children 2>/dev/null || true; }
# Runs mpv with both scripts on the song; $1 is the plan, the rest are script options.
# mpv ends by the plan's quit; at most 120 s.
run_mpv() {
  local plan=$1 opts="test_plan-file=$1"
  shift
  for o in "$@"; do opts+=",$o"; done
  mpv --no-config --load-scripts=no --no-video --ao=null --terminal=no --idle=no \
      --log-file="$plan.log" --msg-level=all=warn,vandrel=debug,test_plan=info \
      --script="$here/vandrel.lua" --script="$here/test_plan.lua" --script-opts="$opts" "$song" &
  mpv_pid=$!
  local waited=0 status=0
  while kill -0 "$mpv_pid" 2>/dev/null && [ "$waited" -lt 1200 ]; do sleep 0.1; waited=$((waited + 1)); done
  if kill -0 "$mpv_pid" 2>/dev/null; then
    fail "mpv still runs after 120 s"
    stop_mpv
    return 0
  fi
  wait "$mpv_pid" || status=$?
  mpv_pid=
  [ "$status" = 0 ] || fail "mpv exit status $status ($plan.log)"
  # Every run of the tool succeeded, or was stopped by the script.
  if grep -E '\]\[[ew]\]\[(vandrel|test_plan)\]' "$plan.log"; then fail "warnings in $plan.log"; fi
}
# mpv quits (its script stops what it started), or is killed after 10 s with whatever
# it started.
stop_mpv() {
  [ -n "$mpv_pid" ] || return 0
  local children waited=0
  children=$(mpv_children)
  kill -TERM "$mpv_pid" 2>/dev/null || true
  while kill -0 "$mpv_pid" 2>/dev/null && [ "$waited" -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
  kill -KILL "$mpv_pid" $children 2>/dev/null || true
  wait "$mpv_pid" 2>/dev/null || true
  mpv_pid=
}

commands_test() {
  # The recording tool: one line per run (its process id, then its arguments in
  # brackets); a play waits to be stopped, as the real one plays on.
  local recorder="$work/record.sh" calls="$work/calls.txt"
  cat >"$recorder" <<EOF
#!/bin/sh
{ printf '%s' "\$\$"; for a in "\$@"; do printf ' [%s]' "\$a"; done; echo; } >>"$calls"
case " \$* " in *" play "*) exec sleep 60 ;; esac
EOF
  chmod +x "$recorder"
  printf 'at 1.0\nseek 10.5\nat 11.0\npause\nsleep 0.3\nresume\nat 11.5\nquit\n' >"$work/plan1"
  run_mpv "$work/plan1" "vandrel-exe=$recorder"
  # A launcher before the tool, a host, and lyrics found rather than beside the file.
  printf 'at 0.5\nquit\n' >"$work/plan2"
  : >"$calls.find"
  mv "$calls" "$calls.beside"
  run_mpv "$work/plan2" "vandrel-exe=tools/vandrel-send.exe" "vandrel-launcher=$recorder --x" \
          vandrel-find=yes vandrel-pid=4242
  mv "$calls" "$calls.find"
  # A file without lyrics beside it clears the last file's.
  rm "$lyrics"
  run_mpv "$work/plan2" "vandrel-exe=$recorder"
  mv "$calls" "$calls.none"

  # The positions as mpv had them, to 0.3 s.
  local -a expected=(
    "[title] [$title]"
    "[play] [$lyrics] [--title] [$title] [--from] [0]"
    "[play] [$lyrics] [--title] [$title] [--from] [10500]"
    "[play] [$lyrics] [--title] [$title] [--from] [11000]"
    "[lyrics] []")
  check_calls "$calls.beside" "${expected[@]}"
  check_calls "$calls.find" \
    "[--x] [tools/vandrel-send.exe] [--pid] [4242] [title] [$title]" \
    "[--x] [tools/vandrel-send.exe] [--pid] [4242] [play] [--find] [--title] [$title] [--artist] [Tobrel] [--duration] [32] [--from] [0]" \
    "[--x] [tools/vandrel-send.exe] [--pid] [4242] [lyrics] []"
  check_calls "$calls.none" "[title] [$title]" "[lyrics] []"
  # Every play it stopped has ended.
  local pid
  for pid in $(cut -d' ' -f1 "$calls.beside" "$calls.find"); do
    if kill -0 "$pid" 2>/dev/null; then fail "run $pid still runs"; kill -KILL "$pid"; fi
  done
}

# The recorded runs in order, against the expected ones; a --from value matches a
# recorded one up to 300 ms later. The order of the title and the first play, which
# start together, does not count.
check_calls() {
  local file=$1
  shift
  local -a got=()
  mapfile -t got < <(cut -d' ' -f2- "$file")
  if [ "${#got[@]}" -ge 2 ] && [[ ${got[1]} == *"[title] "* && ${got[0]} != *"[title] "* ]]; then
    local first=${got[0]}
    got[0]=${got[1]} got[1]=$first
  fi
  if [ "${#got[@]}" != $# ]; then
    fail "$file: ${#got[@]} runs, expected $#:"; printf '  %s\n' "${got[@]}"; return
  fi
  local i=0 want line
  for want in "$@"; do
    line=${got[$i]}
    if [[ $want == *"[--from] ["* ]]; then
      local from=${want##*\[--from\] \[} gotFrom=${line##*\[--from\] \[}
      from=${from%]} gotFrom=${gotFrom%]}
      if [ "${line% \[--from\]*}" != "${want% \[--from\]*}" ] || ! [[ $gotFrom =~ ^[0-9]+$ ]] ||
         [ "$gotFrom" -lt "$from" ] || [ "$gotFrom" -gt $((from + 300)) ]; then
        fail "$file run $((i + 1)): $line, expected $want (--from up to 300 ms later)"
      fi
    elif [ "$line" != "$want" ]; then
      fail "$file run $((i + 1)): $line, expected $want"
    fi
    i=$((i + 1))
  done
}

host_pid=
# The scene ends by its steps; at most 60 s after mpv.
finish_host() {
  local waited=0 status=0
  while kill -0 "$host_pid" 2>/dev/null && [ "$waited" -lt 600 ]; do sleep 0.1; waited=$((waited + 1)); done
  kill -KILL "$host_pid" 2>/dev/null || true
  wait "$host_pid" || status=$?
  host_pid=
  [ "$status" = 0 ] || { fail "the scene's exit status $status:"; cat "$work/host.err"; }
}
stop_all() {
  stop_mpv
  if [ -n "$host_pid" ]; then kill -KILL "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; fi
  release_wineserver
}

# Two pictures with the same bytes.
same_picture() {
  [ -s "$work/$1" ] || { fail "no picture $1"; return 0; }
  cmp -s "$work/$1" "$work/$2" || fail "$1 is not $2 ($3)"
}

host_test() {
  local host_dir=$1 steps="" i
  step() { steps+="${steps:+,}$1"; }
  picture() {
    step '{"op":"frames","count":1,"seconds":0.033}'
    step "{\"op\":\"texturePng\",\"source\":\"title\",\"path\":\"$work/$1-title.png\"}"
    step "{\"op\":\"texturePng\",\"source\":\"lyrics\",\"path\":\"$work/$1-lyrics.png\"}"
  }
  signal() { step "{\"op\":\"writeFile\",\"path\":\"$work/$1\",\"text\":\"\"}"; }
  await() { step "{\"op\":\"waitFile\",\"path\":\"$work/$1\",\"ms\":120000}"; }
  send() { step "{\"op\":\"send\",\"window\":\"$1\",\"message\":\"$2\",$3}"; }
  step '{"op":"create","name":"title","class":"PlayerStatusSource","data":{"msgtype":0,"fontSize":28}}'
  step '{"op":"create","name":"lyrics","class":"PlayerStatusSource","data":{"msgtype":1,"fontSize":28}}'
  picture empty
  signal ready
  # Both sources pictured each time mpv's plan says so.
  for i in 1 2 3 4 5; do await "go$i"; picture "$i"; signal "shown$i"; done
  await quit
  picture ended
  # The same texts sent in the host itself, for the pictures to compare with.
  send title settext "\"text\":\"$title\""
  send pos loadcues "\"path\":\"$lyrics\""
  for i in 0 1 5 6; do send pos position "\"ms\":$((i * 4000 + 600))"; picture "line$i"; done
  printf '{"plugins":["Vandrel.dll"],"steps":[%s]}\n' "$steps" >"$work/scene.json"

  claim_wineserver
  (cd "$host_dir" && exec "$WINE64" devhost.exe --trace "$work/trace.txt" "$work/scene.json") \
    >/dev/null 2>"$work/host.err" &
  host_pid=$!
  wait_for_file "$work/ready" 60 || { fail "the scene did not start:"; cat "$work/host.err"; return 0; }

  # In mpv's time. A line shows once play has reported its time, later than mpv by
  # the time a tool takes to start: each picture is taken at least 2.5 s after the
  # time of the line it expects (after a seek or a resume, 2 s after the restart)
  # and 1 s before the next one.
  cat >"$work/plan" <<EOF
at 3.0
signal $work/go1
await $work/shown1
at 7.0
signal $work/go2
await $work/shown2
seek 21
at 23.0
signal $work/go3
await $work/shown3
pause
sleep 4.5
signal $work/go4
await $work/shown4
resume
at 26.5
signal $work/go5
await $work/shown5
quit
EOF
  run_mpv "$work/plan" "vandrel-launcher=$WINE64" "vandrel-exe=$host_dir/tools/vandrel-send.exe"
  : >"$work/quit"
  finish_host

  same_picture 1-title.png line0-title.png "the title at the start"
  same_picture 1-lyrics.png line0-lyrics.png "the first line at its time"
  same_picture 2-lyrics.png line1-lyrics.png "the second line at its time"
  same_picture 3-lyrics.png line5-lyrics.png "the line of the position after a seek"
  same_picture 4-lyrics.png line5-lyrics.png "still that line after a pause"
  same_picture 5-lyrics.png line6-lyrics.png "the next line after the resume"
  same_picture ended-lyrics.png empty-lyrics.png "no lyrics once mpv has quit"
  same_picture ended-title.png line0-title.png "the title stays"
  if cmp -s "$work/line0-lyrics.png" "$work/empty-lyrics.png"; then fail "the lines draw nothing"; fi
}

trap 'exit 1' INT TERM  # the cleanup below runs when the test is stopped too
case $mode in
  commands) trap stop_mpv EXIT; commands_test ;;
  host) trap stop_all EXIT; host_test "$3" ;;
  *) echo "usage: mpv_test.sh commands|host WORK [HOST_DIR]"; exit 2 ;;
esac
if [ "$failures" = 0 ]; then echo "mpv_test $mode: passed"; else echo "mpv_test $mode: $failures failed"; exit 1; fi
