#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, window and whole-program tests),
# then all of them again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/test_sanitized.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@")
bash scripts/test_sanitized.sh "$@"
