#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, window and whole-program tests),
# then all of them again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/test_sanitized.sh).
set -euo pipefail
# The tests make file systems and read the loader's cache with tools from
# /sbin, which a bare PATH leaves out.
export PATH=$PATH:/usr/sbin:/sbin
cd "$(dirname "$0")/.."
bash scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@")
bash scripts/test_sanitized.sh "$@"
