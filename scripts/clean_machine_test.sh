#!/usr/bin/env bash
# The installer on a clean machine: a minimal Debian 12 root made by debootstrap
# from the distribution's packages, holding only the C library, the basic X
# client libraries, fontconfig and freetype, and the sound library (ALSA).
#   bundle:  the fonts the root's fontconfig brought along are removed too; the
#            portable build (scripts/bundle.sh) goes into a release folder in
#            the root with the demo release, and installs it through the real
#            windows on a virtual display, byte for byte, the tune loaded from
#            the bundled SoundFont (onto ALSA's null device: the root has no
#            sound card).
#   package: `apt install ./installer_*.deb` (scripts/package.sh) in another
#            copy of the root pulls the dependencies from the distribution;
#            `installer` from the search path installs the demo release.
# Each run starts from the same untouched root (an overlay over it), made once
# and kept in BUILD_DIR/clean-machine/. It needs root, the network (the
# machine's own Debian mirror) and about 500 MB of disk while it runs.
# Usage: clean_machine_test.sh [bundle|package]...   (default: both)
set -euo pipefail
# debootstrap and chroot are in /sbin, which a bare PATH leaves out.
PATH=$PATH:/usr/sbin:/sbin
cd "$(dirname "$0")/.."
build=$(realpath -m "${BUILD_DIR:-build}")
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(bundle package)
pristine="$build/clean-machine/debian12"
ROOT_PACKAGES=libc6,libx11-6,libx11-xcb1,libxcb1,libxext6,libxrender1,libfontconfig1,libfreetype6,libasound2

command -v debootstrap >/dev/null || { echo "clean_machine_test.sh: debootstrap is missing (bash scripts/setup.sh)" >&2; exit 1; }
[ -x "$build/installer" ] || { echo "clean_machine_test.sh: build first (bash scripts/build.sh)" >&2; exit 1; }
cmake --build "$build" --target installer installer_launcher make_midi make_rar >/dev/null

# The Debian mirror this machine's apt uses.
mirror() {
  { sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null
    sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\)[[:space:]]\+bookworm[[:space:]].*/\2/p' \
      /etc/apt/sources.list 2>/dev/null
  } | grep -v -- '-security' | head -n1
}

if [ ! -e "$pristine/.complete" ]; then
  echo "== a minimal Debian 12 root (debootstrap; a minute or two)"
  rm -rf "$pristine"
  mkdir -p "$(dirname "$pristine")"
  debootstrap --variant=minbase --include="$ROOT_PACKAGES" bookworm "$pristine" "$(mirror)" \
    >"$build/clean-machine/debootstrap.log" 2>&1 ||
    { tail "$build/clean-machine/debootstrap.log" >&2; exit 1; }
  touch "$pristine/.complete"
fi

export INSTALLER=unused MAKE_MIDI="$build/tools/make_midi/make_midi"
export MAKE_RAR="$build/tools/rar_fixture/make_rar" MAKE_DEMO_RELEASE="$PWD/scripts/make_demo_release.sh"
source tests/program/program_test_lib.sh

# A fresh copy of the root (an overlay: the root itself stays untouched) with
# /proc, /dev and the virtual display's socket; sets ROOT.
fresh_root() {
  local layer="$WORK/$1"
  mkdir -p "$layer/upper" "$layer/work" "$layer/root"
  mount -t overlay overlay \
    -o "lowerdir=$pristine,upperdir=$layer/upper,workdir=$layer/work" "$layer/root"
  MOUNTS+=("$layer/root")
  ROOT="$layer/root"
  mount -t proc proc "$ROOT/proc" && MOUNTS+=("$ROOT/proc")
  mount --bind /dev "$ROOT/dev" && MOUNTS+=("$ROOT/dev")
  mkdir -p "$ROOT/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$ROOT/tmp/.X11-unix" && MOUNTS+=("$ROOT/tmp/.X11-unix")
  # No sound card here: ALSA's null device takes the tune.
  printf 'pcm.!default { type null }\n' >"$ROOT/root/.asoundrc"
  mkdir -m 700 "$ROOT/root/runtime"
}

# Runs $2... in the root's folder $1 (a path inside the root) with a plain
# environment, as a user's session would have it; IN_ROOT_PREFIX, when set, is
# a command prefix run outside the root.
in_root() {
  local folder=$1
  shift
  ${IN_ROOT_PREFIX:-} chroot "$ROOT" /usr/bin/env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin \
    LANG=C.UTF-8 DISPLAY="$DISPLAY" XDG_RUNTIME_DIR=/root/runtime QT_QPA_PLATFORM=xcb \
    /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$folder" "$@"
}

# Starts $2... in the root's folder $1 under strace (the files it opened go to
# $WORK/opened.log) and installs the demo release through the windows.
install_in_root() {
  IN_ROOT_PREFIX="strace -f -qq --seccomp-bpf -e trace=openat -e status=successful -o $WORK/opened.log" \
    in_root "$@" >"$WORK/installer.log" 2>&1 &
  APP_PID=$!
  local main
  main=$(wait_window Installer 452 425)
  xdotool mousemove 900 700
  sleep 0.5
  screenshot "$build/clean-machine/$part-main-window.png"
  install_demo_and_quit "$main"
}

# A file named $1 (a path inside the root; one of several given as an
# extended regular expression with $3) was opened by the program.
expect_opened() {
  cp "$WORK/opened.log" "$build/clean-machine/$part-opened.log"
  local opened
  opened=$(sed -n 's/.*openat([^"]*"\([^"]*\)".*/\1/p' "$WORK/opened.log" |
    perl -pe 's/\\([0-7]{3})/chr(oct($1))/ge')
  grep -qx${3:-F} "$1" <<<"$opened" || fail "$2"
}

start_display
for part in "${parts[@]}"; do
  started=$(date +%s)
  case "$part" in
    bundle)
      echo "== the portable build in a release folder of the clean root"
      fresh_root bundle
      chroot "$ROOT" dpkg --purge --force-depends fonts-dejavu-core >/dev/null 2>&1
      [ -z "$(find "$ROOT/usr/share/fonts" -type f 2>/dev/null)" ] || fail "the root still has fonts"
      folder='/root/Démo Suite – release'
      demo_release "$ROOT$folder"
      BUILD_DIR=$build bash scripts/bundle.sh "$RELEASE" >/dev/null
      install_in_root "$folder" ./installer
      expect_opened "$folder/installer-files/soundfonts/default-GM.sf2" \
        "the tune was not loaded from the bundled SoundFont"
      expect_opened "$folder/installer-files/lib/libfluidsynth.so.3" "FluidSynth was not loaded from the bundle"
      ;;
    package)
      echo "== the Debian package installed with apt in the clean root"
      BUILD_DIR=$build bash scripts/package.sh "$WORK/package" 2>/dev/null | tail -n1
      fresh_root package
      cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
      cp "$WORK"/package/installer_*.deb "$ROOT/tmp/"
      in_root / apt-get update -qq >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log"; fail "apt-get update"; }
      in_root / env DEBIAN_FRONTEND=noninteractive sh -c 'apt-get install -y -qq ./tmp/installer_*.deb' \
        >>"$WORK/apt.log" 2>&1 || { tail -20 "$WORK/apt.log"; fail "apt install of the package"; }
      echo "   $(grep -c '^Unpacking' "$WORK/apt.log" || true) packages unpacked"
      [ "$(in_root / sh -c 'command -v installer')" = /usr/bin/installer ] ||
        fail "installer is not on the search path"
      folder=/root/Release
      demo_release "$ROOT$folder"
      install_in_root "$folder" installer
      # libfluidsynth3 brings a SoundFont of its own choice along too.
      expect_opened '/usr/share/sounds/sf[23]/default-GM\.sf[23]' \
        "the tune was not loaded from the distribution's SoundFont" E
      ;;
    *) fail "unknown part $part (bundle or package)" ;;
  esac
  echo "   passed: the demo release installed byte for byte, in $(($(date +%s) - started)) s"
done
