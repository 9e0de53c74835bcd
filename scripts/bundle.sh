#!/usr/bin/env bash
# Makes the portable build in OUT, for a release maker to copy into a release
# folder beside install.ini:
#   OUT/installer          what the user starts (it checks the folder below and
#                          starts the program in it)
#   OUT/installer-files/   the program, the Qt 6 libraries and the xcb platform
#                          plugin with the xcb libraries it pulls in, FluidSynth
#                          and its libraries, the fonts, the General MIDI
#                          SoundFont, qt.conf, the licences, and files.list
# Everything is found relative to the program: the program and every library
# carry the run path $ORIGIN/..., qt.conf names the plugin folder. Only what
# every desktop Linux has comes from the machine
# (scripts/machine_libraries.txt).
# The program is the optimised build of BUILD_DIR (default: build), stripped.
# Usage: bundle.sh OUT   (OUT may be the release folder itself)
set -euo pipefail
# ldconfig is in /sbin, which a user's PATH on Debian (and a bare one) leaves out.
PATH=$PATH:/usr/sbin:/sbin
out=$(realpath -m "${1:?usage: bundle.sh OUT}")
build=$(realpath -m "${BUILD_DIR:-$(dirname "$0")/../build}")
cd "$(dirname "$0")/.."

# Libraries taken from the machine: the C library, the basic X client
# libraries, fontconfig and freetype with the libraries they are built on, and
# the sound system (ALSA), listed in scripts/machine_libraries.txt. Every other
# library comes from the bundle, even where the machine has its own copy.
machine_library() { grep -qxF "$1" <(grep -v '^#' scripts/machine_libraries.txt); }

QT_PLUGINS=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
# (awk reads the whole list: leaving early would end ldconfig by SIGPIPE, and
# pipefail would then stop this script without a word.)
FLUIDSYNTH=$(ldconfig -p | awk '$1 == "libfluidsynth.so.3" && /x86-64/ && !found {print $NF; found = 1}')
SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2
FONTS=(/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
       /usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
       /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
       /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
       /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
       /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf)
for needed in patchelf strip "$QT_PLUGINS/platforms/libqxcb.so" "$FLUIDSYNTH" "$SOUNDFONT" "${FONTS[@]}"; do
  [ -n "$needed" ] && { command -v "$needed" >/dev/null || [ -e "$needed" ]; } ||
    { echo "bundle.sh: $needed is missing (bash scripts/setup.sh)" >&2; exit 1; }
done

[ "$out" != "$build" ] || { echo "bundle.sh: OUT is the build folder itself" >&2; exit 1; }
[ -f "$build/CMakeCache.txt" ] || { echo "bundle.sh: no build in $build (bash scripts/build.sh)" >&2; exit 1; }
cmake --build "$build" --target installer installer_launcher >/dev/null

# OUT may be a release folder already: only the bundle's own two names are replaced.
files="$out/installer-files"
rm -rf "$out/installer" "$files"
mkdir -p "$files/lib" "$files/plugins/platforms" "$files/fonts" "$files/soundfonts" "$files/licences"

install -m 755 "$build/installer_launcher" "$out/installer"
install -m 755 "$build/installer" "$files/installer"
install -m 755 "$QT_PLUGINS/platforms/libqxcb.so" "$files/plugins/platforms/"
strip --strip-unneeded "$out/installer" "$files/installer"
printf '[Paths]\nPrefix = .\nPlugins = plugins\n' >"$files/qt.conf"

# Every library the program, the plugin and FluidSynth (loaded when the tune
# plays) need, by the name they are asked for, unless the machine gives it.
sources=$(mktemp)
trap 'rm -f "$sources"' EXIT
ldd "$files/installer" "$files/plugins/platforms/libqxcb.so" "$FLUIDSYNTH" |
  awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}' | sort -u >"$sources"
echo "libfluidsynth.so.3 $FLUIDSYNTH" >>"$sources"
if awk '$2 == "=>" && $3 == "not" {missing = 1} END {exit !missing}' < <(ldd "$files/installer"); then
  echo "bundle.sh: the program needs a library this machine does not have" >&2
  exit 1
fi
while read -r name path; do
  machine_library "$name" && continue
  [ -e "$files/lib/$name" ] || install -m 644 "$path" "$files/lib/$name"
done <"$sources"

# Run paths: the program and the libraries look in lib/ first (DT_RPATH, which
# also comes before a user's LD_LIBRARY_PATH); a library's own run path to a
# folder of the build machine is replaced.
patchelf --force-rpath --set-rpath '$ORIGIN/lib' "$files/installer"
patchelf --force-rpath --set-rpath '$ORIGIN/../../lib' "$files/plugins/platforms/libqxcb.so"
for library in "$files"/lib/*; do
  patchelf --force-rpath --set-rpath '$ORIGIN' "$library"
done

cp "${FONTS[@]}" "$files/fonts/"
cp "$SOUNDFONT" "$files/soundfonts/default-GM.sf2"

# The licences: each carried file's Debian package, its version and its
# copyright file (one look-up in dpkg's database for all of them).
carried=$(cd "$files" && find lib plugins fonts soundfonts -type f | sort)
origin_of() {
  case "$1" in
    lib/libfluidsynth.so.3) realpath "$FLUIDSYNTH" ;;
    lib/*) realpath "$(awk -v n="${1#lib/}" '$1 == n {print $2; exit}' "$sources")" ;;
    plugins/*) realpath "$QT_PLUGINS/${1#plugins/}" ;;
    fonts/*) realpath "$(printf '%s\n' "${FONTS[@]}" | grep "/${1#fonts/}\$")" ;;
    soundfonts/*) realpath "$SOUNDFONT" ;;
  esac
}
# Files are named without a leading /usr: a package may have put its file in
# /lib or in /usr/lib, one folder on a merged-/usr system.
declare -A origin package_of version_of
while read -r name; do origin[$name]=$(origin_of "$name" | sed 's|^/usr/|/|'); done <<<"$carried"
while IFS= read -r line; do
  path=${line#*: }
  package_of[${path#/usr}]=${line%%: *}
done < <(for path in "${origin[@]}"; do printf '%s\n/usr%s\n' "$path" "$path"; done | sort -u |
  { xargs -d '\n' dpkg -S 2>/dev/null || true; } | sed 's/:[a-z0-9]*: /: /')
while read -r package version; do
  version_of[$package]=$version
done < <(printf '%s\n' "${package_of[@]}" | sort -u | xargs dpkg-query -W -f='${Package} ${Version}\n')
{
  echo "The files in installer-files/ come from these Debian 12 packages; each"
  echo "package's copyright file, with its licence, is in this folder as"
  echo "PACKAGE.copyright. Qt 6 and FluidSynth are used under the LGPL as shared"
  echo "libraries (lib/libQt6*.so.6, lib/libfluidsynth.so.3): they may be replaced"
  echo "by other builds of the same versions. Their sources are those of the"
  echo "Debian packages named here (https://sources.debian.org/)."
  echo
  while read -r name; do
    package=${package_of[${origin[$name]}]:-}
    [ -n "$package" ] || { echo "bundle.sh: no package owns ${origin[$name]}" >&2; exit 1; }
    printf '%-48s %s %s\n' "$name" "$package" "${version_of[$package]}"
    [ -e "$files/licences/$package.copyright" ] ||
      cp "/usr/share/doc/$package/copyright" "$files/licences/$package.copyright"
  done <<<"$carried"
} >"$files/licences/README"

# What the starter checks before it starts the program.
(cd "$files" && find installer qt.conf lib plugins fonts soundfonts -type f -printf '%s %p\n' |
  sort -k2) >"$files/files.list"

if grep -rqs --binary-files=text -F "$(realpath "$build")" "$out"; then
  echo "bundle.sh: a path of the build folder is left inside $out" >&2
  exit 1
fi
echo "bundle.sh: $out: $(du -sh --apparent-size "$out" | cut -f1)," \
     "$(find "$out" -type f | wc -l) files"
