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
