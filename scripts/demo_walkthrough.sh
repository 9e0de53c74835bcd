#!/usr/bin/env bash
# Installs the demo release through the real windows on a virtual display, the
# way a user would: install, makedir, ok, ok, extract, then the information
# file and quit. Screenshots of every step go to SHOTS_DIR.
# Usage: demo_walkthrough.sh INSTALLER RELEASE_DIR SHOTS_DIR
set -euo pipefail
installer=$(realpath "${1:?installer binary}")
release=$(realpath "${2:?release folder}")
shots=$(mkdir -p "${3:?screenshot folder}" && realpath "$3")

fd_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
xvfb=$!
app=
trap '[ -n "$app" ] && kill $app 2>/dev/null; kill $xvfb 2>/dev/null; rm -f "$fd_file"' EXIT
for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$fd_file")" QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$(mktemp -d)

step() { echo "== $*"; }
find_window() {  # title, size
  for _ in $(seq 300); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [ "$(xdotool getwindowgeometry "$id" | awk '/Geometry:/ {print $2}')" = "$2" ] && { echo "$id"; return; }
    done
    sleep 0.05
  done
  echo "window $1 ($2) did not appear" >&2
  return 1
}
click() {  # window, x, y
  local pos
  pos=$(xdotool getwindowgeometry "$1" | awk '/Position:/ {sub(/ \(.*/, "", $2); print $2}')
  xdotool mousemove $((${pos%,*} + $2)) $((${pos#*,} + $3))
  sleep 0.15
  xdotool click 1
  sleep 0.4
}
shot() { sleep 0.3; import -window root "$shots/$1.png"; echo "   $shots/$1.png"; }

(cd "$release" && exec "$installer") &
app=$!

step "main window"
main=$(find_window Installer 452x425)
xdotool mousemove 600 400
shot 1-main-window
step "install: the destination window"
click "$main" 66 273
dest=$(find_window Form2 252x300)
shot 2-destination-window
step "makedir: the new-folder window"
click "$dest" 125 283
newfolder=$(find_window Form3 250x118)
shot 3-new-folder-window
click "$newfolder" 32 102
dest=$(find_window Form2 252x300)
shot 4-folder-created
step "ok: the extraction window"
click "$dest" 32 283
extract=$(find_window 'Ready...' 250x118)
shot 5-extraction-window
step "extract"
click "$extract" 126 102
for _ in $(seq 600); do
  xdotool search --onlyvisible --name '^Ready...$' >/dev/null 2>&1 || break
  sleep 0.1
done
shot 6-installed
step "the information file in the viewer"
click "$main" 66 316
viewer=$(xdotool search --sync --onlyvisible --name '^Showing ' | head -n1)
shot 7-viewer
xdotool windowmove "$viewer" 0 0 windowsize "$viewer" 200 200 2>/dev/null || true
step "quit: the about window"
click "$main" 65 398
about=$(find_window Form6 250x120)
shot 8-about-window
click "$about" 125 104
wait "$app" && app=
step "done; the release is in $release"
