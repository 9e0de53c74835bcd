#!/usr/bin/env bash
# Makes the README's screenshots from a walk-through of the demo release.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
bash scripts/make_demo_release.sh build build/demo-release
bash scripts/demo_walkthrough.sh build/installer build/demo-release build/demo-shots
# The windows themselves, cut out of the 1024 x 768 screen.
convert build/demo-shots/1-main-window.png -crop 452x425+286+171 +repage docs/screenshots/main-window.png
convert build/demo-shots/5-extraction-window.png -crop 250x118+387+325 +repage docs/screenshots/extraction-window.png
# The viewer with the demo's information file: 652 wide, the screen's height
# less 35 high, its top at 17 (no window manager, so no frame).
convert build/demo-shots/7-viewer.png -crop 652x733+186+17 +repage docs/screenshots/viewer-window.png
