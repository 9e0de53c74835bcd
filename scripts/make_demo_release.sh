#!/usr/bin/env bash
# Makes the demo release folder: install.ini, install.mid, an information file
# with DOS text art, file_id.diz, a registry file and the release's files as a
# multi-volume RAR archive (demo.part1.rar, demo.part2.rar, ...).
# Usage: make_demo_release.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
out=$(mkdir -p "${2:?release folder}" && cd "$2" && pwd)
rm -rf "$out"
mkdir -p "$out"

"$build/tools/make_midi/make_midi" "$out/install.mid" >/dev/null

printf '%s\r\n' "Demo Suite 1.0" "Complete Edition, 2 volumes" "demo.nfo" "file_id.diz" \
  "DemoSuite" "demo.part1.rar" "3" "demo.reg" >"$out/install.ini"

# The information file in code page 437: block and line-drawing characters.
{
  printf '\xda'; printf '\xc4%.0s' $(seq 62); printf '\xbf\r\n'
  printf '\xb3  \xdb\xdb\xdb\xdb  \xdb\xdb\xdb\xdb\xdb \xdb\xdb   \xdb\xdb  \xdb\xdb\xdb\xdb     \xdb\xdb\xdb\xdb \xdb  \xdb \xdb \xdb\xdb\xdb\xdb\xdb \xdb\xdb\xdb\xdb\xdb        \xb3\r\n'
  printf '\xb3  \xdb   \xdb \xdb     \xdb \xdb \xdb \xdb \xdb  \xdb     \xdb    \xdb  \xdb \xdb   \xdb   \xdb            \xb3\r\n'
  printf '\xb3  \xdb   \xdb \xdb\xdb\xdb\xdb  \xdb  \xdb  \xdb \xdb  \xdb      \xdb\xdb\xdb \xdb  \xdb \xdb   \xdb   \xdb\xdb\xdb\xdb         \xb3\r\n'
  printf '\xb3  \xdb   \xdb \xdb     \xdb     \xdb \xdb  \xdb         \xdb \xdb  \xdb \xdb   \xdb   \xdb            \xb3\r\n'
  printf '\xb3  \xdb\xdb\xdb\xdb  \xdb\xdb\xdb\xdb\xdb \xdb     \xdb  \xdb\xdb\xdb\xdb     \xdb\xdb\xdb\xdb  \xdb\xdb\xdb\xdb \xdb   \xdb   \xdb\xdb\xdb\xdb\xdb        \xb3\r\n'
  printf '\xc3'; printf '\xc4%.0s' $(seq 62); printf '\xb4\r\n'
  printf '\xb3 \xb0\xb1\xb2 Release  : Demo Suite 1.0                               \xb3\r\n'
  printf '\xb3 \xb0\xb1\xb2 Size     : 2 volumes                                    \xb3\r\n'
  printf '\xb3 \xb0\xb1\xb2 Install  : run the installer, pick a folder, extract    \xb3\r\n'
  printf '\xc0'; printf '\xc4%.0s' $(seq 62); printf '\xd9\r\n'
} >"$out/demo.nfo"

printf '%s\r\n' "Demo Suite 1.0" "A small suite of sample files" "that shows the installer at work." \
  "(c) the installer team" >"$out/file_id.diz"

printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Demo Suite]\r\n"Version"="1.0"\r\n' >"$out/demo.reg"

# The release's own files, stored in a two-volume archive.
content=$(mktemp -d)
trap 'rm -rf "$content"' EXIT
mkdir -p "$content/Demo Suite/docs" "$content/Demo Suite/data"
cp "$out/demo.nfo" "$content/Demo Suite/docs/readme.nfo"
printf 'Demo Suite 1.0\nThank you for installing.\n' >"$content/Demo Suite/docs/readme.txt"
head -c 1500000 /dev/urandom >"$content/Demo Suite/data/sample.bin"
seq 1 200000 >"$content/Demo Suite/data/numbers.txt"
(cd "$content" && "$build/tools/rar_fixture/make_rar" --volume-size 1500000 --scheme partN \
  --comment "Demo Suite 1.0" "$out/demo.rar" "Demo Suite") >/dev/null
ls "$out"/demo.part1.rar >/dev/null
