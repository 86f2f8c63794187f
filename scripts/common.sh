# Shared settings of the project's scripts: where the build trees and the Wine prefix live.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WIN_BUILD=${WIN_BUILD:-$ROOT/build/windows}
NATIVE_BUILD=${NATIVE_BUILD:-$ROOT/build/native}
export WINEPREFIX=${VANDREL_WINEPREFIX:-$WIN_BUILD/wineprefix}
# Wine's error channel stays on (only its "fixme" notes are off): a program that cannot
# start, for example because a library it imports is missing, says which one.
export WINEDEBUG=${WINEDEBUG:-fixme-all}
export WINEARCH=win64
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
JOBS=${JOBS:-$(nproc)}  # parallel jobs of builds and tests

# The three lines Wine prints when its desktop process starts under the null display
# driver: it has no display driver, so explorer and its tray window do not start. They
# say nothing about the program run; every other line (the loader's errors first of all)
# passes.
WINE_STARTUP_LINES='^[0-9a-f]+:err:(winediag:nodrv_CreateWindow (Application tried to create a window, but no driver could be loaded\.|L"The explorer process failed to start\.")|systray:initialize_systray Could not create tray window)$'
drop_wine_startup_lines() { grep --line-buffered -v -E "$WINE_STARTUP_LINES" || true; }

# One persistent wineserver for a whole run, with Wine's own background processes
# started up front: started by a test, they would inherit its output and keep the
# test runner waiting. Scripts that run at the same time in one prefix (the tests and
# the demo, say) share its server: the first starts it, each one registers while it
# runs, and the last to leave stops it, so no script stops the programs of another.
# A server that none of these scripts started (someone's own) is never stopped.
start_wine() {
  claim_wineserver
  "$WINE64" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  trap release_wineserver EXIT
}

# The bookkeeping lives in the prefix: a lock taken around every change, one file
# per script using the server (named by its process id, holding its start time, so a
# script that died without leaving is recognised), and the identity of the server
# that one of the scripts started.
wine_users_dir() { echo "$WINEPREFIX/.vandrel-wine-users"; }
wine_lock_file() { echo "$WINEPREFIX/.vandrel-wine-lock"; }
wine_owned_server_file() { echo "$WINEPREFIX/.vandrel-wineserver"; }

# The start time of a process (clock ticks since boot), or nothing when it is gone.
process_start() {
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  read -r -a fields <<< "${stat##*) }"  # the fields after the command name
  echo "${fields[19]}"                  # field 22 of the whole line
}

# The wineserver of this prefix as "PID START-TIME", or nothing when none runs. A
# server works in a folder named after its prefix's device and inode (server-DEV-INO),
# which tells it apart from the servers of other prefixes.
wineserver_of_prefix() {
  local folder exe pid
  folder="server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
  for exe in $(find /proc -mindepth 2 -maxdepth 2 -name exe -lname '*/wineserver*' 2>/dev/null); do
    pid=${exe#/proc/}; pid=${pid%/exe}
    case $(readlink "/proc/$pid/cwd" 2>/dev/null) in
      */"$folder") echo "$pid $(process_start "$pid")"; return 0 ;;
    esac
  done
}

# Starts the prefix's server unless one runs, and registers this script as a user.
claim_wineserver() {
  local users me=$BASHPID  # this shell, also when it is a subshell of a script
  users=$(wine_users_dir)
  mkdir -p "$users"
  {
    flock 9
    # Exit status 0: this call started the server; 2: one was running already.
    if "$WINESERVER" -p 9>&- 2>/dev/null; then
      wineserver_of_prefix > "$(wine_owned_server_file)"
    fi
    process_start "$me" > "$users/$me"
  } 9>"$(wine_lock_file)"
}

# Unregisters this script; the last user stops the server if one of these scripts
# started it.
release_wineserver() {
  local users owned entry others=0 me=$BASHPID
  users=$(wine_users_dir)
  owned=$(wine_owned_server_file)
  {
    flock 9
    rm -f "$users/$me"
    for entry in "$users"/*; do
      [ -e "$entry" ] || continue
      if [ "$(process_start "${entry##*/}")" = "$(cat "$entry" 2>/dev/null)" ]; then
        others=1
      else
        rm -f "$entry"        # a script that ended without leaving
      fi
    done
    if [ "$others" = 0 ]; then
      if [ -s "$owned" ] && [ "$(wineserver_of_prefix)" = "$(cat "$owned")" ]; then
        "$WINESERVER" -k 9>&- 2>/dev/null || true
      fi
      rm -f "$owned"
    fi
  } 9>"$(wine_lock_file)"
  return 0
}
