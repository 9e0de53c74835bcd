#!/usr/bin/env bash
# The way out: Ok in the about window, and the window manager's close request
# to the program, both ending it with exit code 0 and all windows together;
# what does not end it: a press on Ok released outside, and the keyboard.
source "$(dirname "$0")/program_test_lib.sh"
SEND_CLOSE_REQUEST=${SEND_CLOSE_REQUEST:?path of send_close_request}

# Quit's and Ok's places in their windows.
QUIT_X=65 QUIT_Y=398
OK_X=125 OK_Y=104

start_release() {
  start_display
  make_release
  worked_example_ini >"$RELEASE/install.ini"
  printf 'information\r\n' >"$RELEASE/release.nfo"
  start_installer
  main=$(wait_window Installer 452 425)
}

open_about() {
  click_in "$main" $QUIT_X $QUIT_Y
  about=$(wait_window Form6 250 120)
}

expect_running() {
  sleep 0.3
  kill -0 "$APP_PID" 2>/dev/null || fail "the installer ended: $1"
  [ -n "$(windows_named Form6)" ] || fail "the about window went away: $1"
}

expect_exit_0() {
  wait_exit
  [ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE, expected 0"
}

case "${1:?case}" in
  ok-with-viewer-open)
    start_release
    click_in "$main" 66 316  # the information file
    viewer=$(wait_window "Showing release.nfo")
    # The viewer covers the main window; moved aside, it stays open.
    xdotool windowmove "$viewer" 600 0
    open_about
    [ -n "$(windows_named "Showing release.nfo")" ] || fail "the viewer closed with the about window's showing"
    click_in "$about" $OK_X $OK_Y
    expect_exit_0
    ;;
  ok-released-outside-and-keys)
    start_release
    open_about
    pos=$(window_position "$about")
    xdotool mousemove $((${pos%,*} + OK_X)) $((${pos#*,} + OK_Y))
    sleep 0.1
    xdotool mousedown 1
    sleep 0.1
    xdotool mousemove $((${pos%,*} + 40)) $((${pos#*,} + 60))
    sleep 0.1
    xdotool mouseup 1
    expect_running "a press on Ok released outside it"
    for key in Return space Escape o alt+o alt+F4; do
      press_key "$about" "$key"
      expect_running "the key $key"
    done
    # Ok still works afterwards.
    click_in "$about" $OK_X $OK_Y
    expect_exit_0
    ;;
  close-request-in-about)
    start_release
    open_about
    "$SEND_CLOSE_REQUEST" "$main"
    expect_exit_0
    ;;
  close-request-to-the-about-window)
    # Its close button or Alt+F4 under a window manager: as Ok.
    start_release
    open_about
    "$SEND_CLOSE_REQUEST" "$about"
    expect_exit_0
    ;;
  close-request-from-main-window)
    start_release
    "$SEND_CLOSE_REQUEST" "$main"
    expect_exit_0
    ;;
  *) fail "unknown case $1" ;;
esac
echo "passed: $1"
