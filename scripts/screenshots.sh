#!/usr/bin/env bash
# Makes the README's screenshots: they are the windows as the whole-program
# runs of the demo release see them (tests/program/user_install_test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export INSTALLER=build/installer MAKE_MIDI=build/tools/make_midi/make_midi \
  MAKE_RAR=build/tools/rar_fixture/make_rar SEND_CLOSE_REQUEST=build/tests/program/send_close_request \
  MAKE_DEMO_RELEASE=scripts/make_demo_release.sh SHOTS_DIR=$PWD/docs/screenshots
for f in INSTALLER MAKE_MIDI MAKE_RAR SEND_CLOSE_REQUEST; do export "$f=$(realpath "${!f}")"; done
mkdir -p "$SHOTS_DIR"
for case in typical missing-volume-copied-back folder-without-write-permission; do
  bash tests/program/user_install_test.sh "$case"
done
ls "$SHOTS_DIR"
