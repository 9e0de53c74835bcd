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
# row TEXT: one framed line, TEXT padded to 62 columns (printf escapes allowed).
row() {
  local text
  text=$(printf "$1")
  printf '\xb3%s%*s\xb3\r\n' "$text" $((62 - ${#text})) ''
}
rule() { printf "$1"; printf '\xc4%.0s' $(seq 62); printf "$2\r\n"; }
{
  LC_ALL=C
  rule '\xda' '\xbf'
  row ''
  row '   \xdb\xdb\xdb\xdc  \xdb\xdb\xdb\xdb \xdb\xdc   \xdc\xdb \xdc\xdb\xdb\xdb\xdc    \xdc\xdb\xdb\xdb\xdb \xdb   \xdb \xdb \xdb\xdb\xdb\xdb\xdb \xdb\xdb\xdb\xdb'
  row '   \xdb   \xdb \xdb\xdc\xdc  \xdb \xdb\xdc\xdb \xdb \xdb   \xdb    \xdf\xdb\xdc\xdc  \xdb   \xdb \xdb   \xdb   \xdb\xdc\xdc'
  row '   \xdb   \xdb \xdb    \xdb  \xdf  \xdb \xdb   \xdb       \xdf\xdb \xdb   \xdb \xdb   \xdb   \xdb'
  row '   \xdb\xdb\xdb\xdf  \xdb\xdb\xdb\xdb \xdb     \xdb \xdf\xdb\xdb\xdb\xdf    \xdb\xdb\xdb\xdb\xdf \xdf\xdb\xdb\xdb\xdf \xdb   \xdb   \xdb\xdb\xdb\xdb'
  row ''
  rule '\xc3' '\xb4'
  row ' \xb0\xb1\xb2 Release  : Demo Suite 1.0'
  row ' \xb0\xb1\xb2 Size     : 2 volumes, 3 Mb.'
  row ' \xb0\xb1\xb2 Install  : run the installer, pick a folder, extract'
  rule '\xc0' '\xd9'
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
