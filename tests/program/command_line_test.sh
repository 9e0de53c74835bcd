#!/usr/bin/env bash
# The command line as a user runs it: the real binary in a real release folder,
# without a display (DISPLAY and the Qt platform unset), its exit code, its
# standard output and error, and the files it leaves. One case a run; the
# install through the windows, for comparison, is the only case with a display.
source "$(dirname "$0")/program_test_lib.sh"
MAKE_DEMO_RELEASE=${MAKE_DEMO_RELEASE:?path of make_demo_release.sh}
MAKE_RAR=${MAKE_RAR:?path of make_rar}

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# A small release of one stored archive, suite.rar, whose files hold markers
# that can be found in the archive and damaged there.
small_release() {
  RELEASE="$WORK/release"
  mkdir -p "$RELEASE" "$WORK/small/sub"
  printf 'first file MARKER-ONE\n' >"$WORK/small/a.txt"
  printf 'second file\n' >"$WORK/small/b.txt"
  printf 'third file MARKER-TWO\n' >"$WORK/small/sub/c.txt"
  (cd "$WORK/small" && "$MAKE_RAR" "$RELEASE/suite.rar" a.txt b.txt sub) >/dev/null ||
    fail "make_rar failed"
  printf 'Suite\r\nSub\r\ninfo.nfo\r\nfile_id.diz\r\nSuite\r\nsuite.rar\r\n1\r\nsuite.reg\r\n' \
    >"$RELEASE/install.ini"
}

# run ARGS...: the installer in the release folder; sets CODE, and its
# output in $WORK/out and $WORK/err.
run() {
  CODE=0
  (cd "$RELEASE" && ${RUN_AS:-} "$INSTALLER" "$@") >"$WORK/out" 2>"$WORK/err" </dev/null || CODE=$?
}
expect_code() {
  [ "$CODE" = "$1" ] || { cat "$WORK/err" >&2; fail "exit code $CODE, not $1"; }
}
expect_err() {
  grep -qF -- "$1" "$WORK/err" || { cat "$WORK/err" >&2; fail "standard error does not say '$1'"; }
}

# Everything below a folder: kinds, modes, sizes, times, link targets and
# the contents' checksums, one line each, in name order.
tree_record() {
  (cd "$1" && find . -mindepth 1 -printf '%y %m %s %T@ %p -> %l\n' | sort &&
    find . -type f -print0 | sort -z | xargs -0 -r md5sum)
}

# The volumes' CRC32 values as a .sfv, written to $1.
write_sfv() {
  local volume
  {
    echo "; made with the release"
    for volume in "$RELEASE"/demo.part*.rar; do
      printf '%s %s\r\n' "${volume##*/}" "$(gzip -c <"$volume" | tail -c8 | od -An -N4 -tx4 | tr -d ' \n')"
    done
  } >"$1"
}

# Flips the byte at the first occurrence of the text $2 in the file $1.
damage_at() {
  local offset
  offset=$(grep -obUaF -- "$2" "$1" | head -n1 | cut -d: -f1)
  [ -n "$offset" ] || fail "'$2' is not in $1"
  printf 'X' | dd of="$1" bs=1 seek="$offset" conv=notrunc status=none
}

# A byte in the middle of the file $1 changed.
damage_middle() {
  local size
  size=$(stat -c %s "$1")
  printf '\377' | dd of="$1" bs=1 seek=$((size / 2)) conv=notrunc status=none
}

# A small file system of $2 mounted at $1.
mount_tmpfs() {
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2,mode=755" installer-test "$1" || fail "cannot mount a test drive"
  MOUNTS+=("$1")
}

expect_untouched() {  # FOLDER RECORD: the folder as it was recorded
  [ "$(tree_record "$1")" = "$(cat "$2")" ] || fail "$1 was changed"
}

case "$1" in
  install-pipe)
    # Plain lines on a pipe; the comment on standard output; the files byte
    # for byte with their modes and times; the registry editor started on the
    # registry file in the release folder; the destination's parents made.
    demo_release
    record_registry_editor
    run --dest "$WORK/target/Games/Demo"
    expect_code 0
    diff -r "$CONTENT" "$WORK/target/Games/Demo" >/dev/null || fail "the installed files differ"
    grep -q 'Demo Suite 1.0' "$WORK/out" || fail "the archive comment was not printed"
    expect_err 'Extracting Demo Suite/data/numbers.txt'
    expect_err 'Volume demo.part2.rar'
    grep -q $'\r' "$WORK/err" && fail "a pipe got the terminal's progress bar"
    for _ in $(seq 40); do [ -s "$WORK/regedit.log" ] && break; sleep 0.05; done
    [ "$(cat "$WORK/regedit.log" 2>/dev/null)" = "$RELEASE|demo.reg" ] ||
      fail "the registry editor was not started on demo.reg in the release folder"
    ;;
  install-relative-no-registry)
    demo_release
    record_registry_editor
    run --dest=here/Demo --no-registry
    expect_code 0
    diff -r "$CONTENT" "$RELEASE/here/Demo" >/dev/null || fail "the installed files differ"
    sleep 0.3
    [ -e "$WORK/regedit.log" ] && fail "the registry editor was started despite --no-registry"
    ;;
  terminal)
    # On a terminal: one line redrawn in place, with the bar, the entry and
    # the volume.
    demo_release
    CODE=0
    (cd "$RELEASE" && script -qefc "'$INSTALLER' --dest '$WORK/target' --no-registry" /dev/null) \
      >"$WORK/err" 2>&1 </dev/null || CODE=$?
    expect_code 0
    grep -qaF $'\r[####################] 100% Extracting' "$WORK/err" || fail "no full bar on the terminal"
    grep -qaF '(demo.part3.rar)' "$WORK/err" || fail "the bar does not name the volume"
    [ "$(grep -ac 'Extracting' "$WORK/err")" -lt 10 ] || fail "the terminal got a line per entry"
    diff -r "$CONTENT" "$WORK/target" >/dev/null || fail "the installed files differ"
    ;;
  same-as-the-windows)
    # The tree installed by --dest and the one installed through the windows,
    # byte for byte, with kinds, modes, sizes and times.
    demo_release
    record_registry_editor
    run --dest "$WORK/by-command-line"
    expect_code 0
    start_display
    start_installer
    main=$(wait_window Installer 452 425)
    open_extraction_window "$main"
    click_in "$extraction" 126 102                # extract
    wait_hidden Form4
    tree_record "$WORK/by-command-line" >"$WORK/command-line.tree"
    tree_record "$RELEASE/DemoSuite" >"$WORK/windows.tree"
    diff "$WORK/windows.tree" "$WORK/command-line.tree" || fail "the trees differ"
    [ "$(wc -l <"$WORK/windows.tree")" -gt 300 ] || fail "the windows installed too little"
    ;;
  test-good)
    demo_release
    tree_record "$RELEASE" >"$WORK/before"
    run --test
    expect_code 0
    expect_err 'Testing Demo Suite/data/numbers.txt'
    expect_untouched "$RELEASE" "$WORK/before"
    ;;
  test-bad-entries)
    # Each bad entry named, the test going on after it; nothing written.
    small_release
    damage_at "$RELEASE/suite.rar" MARKER-ONE
    damage_at "$RELEASE/suite.rar" MARKER-TWO
    tree_record "$RELEASE" >"$WORK/before"
    run --test
    expect_code 6
    expect_err 'a.txt: CRC error'
    expect_err 'sub/c.txt: CRC error'
    expect_err 'Testing b.txt'
    expect_untouched "$RELEASE" "$WORK/before"
    run --dest "$WORK/target"
    expect_code 6
    [ -e "$WORK/target/a.txt" ] && fail "the bad entry was written"
    ;;
  list)
    small_release
    run --list
    expect_code 0
    grep -qE '^ +22 +22  [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}  stored +CRC32 +a\.txt$' "$WORK/out" ||
      { cat "$WORK/out" >&2; fail "a.txt is not listed with its sizes, date, method and check"; }
    grep -q ' sub/c.txt$' "$WORK/out" || fail "sub/c.txt is not listed"
    grep -q ' sub/$' "$WORK/out" || fail "the folder is not listed"
    ;;
  usage)
    small_release
    run --bogus
    expect_code 2
    expect_err 'unknown option --bogus'
    expect_err 'usage: installer'
    run --dest
    expect_code 2
    expect_err 'usage: installer'
    run --test --list
    expect_code 2
    run --list --no-registry
    expect_code 2
    run --help
    expect_code 0
    grep -q -- '--dest DIR' "$WORK/out" || fail "--help shows no usage"
    run --version
    expect_code 0
    grep -qE '^installer [0-9]' "$WORK/out" || fail "--version shows no version"
    ;;
  no-release-description)
    small_release
    rm "$RELEASE/install.ini"
    for action in --test "--dest $WORK/target"; do
      run $action
      expect_code 3
      expect_err 'install.ini: File not found'
    done
    [ -e "$WORK/target" ] && fail "the destination was made"
    ;;
  archive-not-found)
    small_release
    mv "$RELEASE/suite.rar" "$WORK/elsewhere.rar"
    for action in --test --list "--dest $WORK/target"; do
      run $action
      expect_code 4
      expect_err "$RELEASE/suite.rar: cannot be opened"
    done
    ;;
  bad-archive)
    small_release
    echo "not an archive" >"$RELEASE/suite.rar"
    for action in --test "--dest $WORK/target"; do
      run $action
      expect_code 5
      expect_err 'not a RAR archive'
    done
    ;;
  missing-volume)
    demo_release
    mv "$RELEASE/demo.part3.rar" "$WORK/put-away"
    run --test
    expect_code 7
    expect_err "volume $RELEASE/demo.part3.rar is missing"
    run --dest "$WORK/target"
    expect_code 7
    expect_err "volume $RELEASE/demo.part3.rar is missing"
    # Nothing is left of the entry that went on into the missing volume.
    [ -z "$(find "$WORK/target" -name '.*')" ] || fail "a temporary file was left"
    ;;
  dest-is-a-file)
    small_release
    echo "the user's" >"$WORK/target"
    run --dest "$WORK/target"
    expect_code 8
    expect_err "$WORK/target: not a folder"
    [ "$(cat "$WORK/target")" = "the user's" ] || fail "the user's file was changed"
    run --dest "$WORK/target/below"
    expect_code 8
    expect_err "$WORK/target"
    ;;
  dest-read-only)
    small_release
    mount_tmpfs "$WORK/drive" 1m
    mkdir "$WORK/drive/Games"
    echo "the user's" >"$WORK/drive/Games/a.txt"
    mount -o remount,ro "$WORK/drive"
    tree_record "$WORK/drive" >"$WORK/before"
    run --dest "$WORK/drive/Games"
    expect_code 8
    expect_err "$WORK/drive/Games: cannot be written to (Read-only file system)"
    run --dest "$WORK/drive/Games/Suite"
    expect_code 8
    expect_err "$WORK/drive/Games/Suite: cannot be made (Read-only file system)"
    expect_untouched "$WORK/drive" "$WORK/before"
    ;;
  dest-unprivileged)
    small_release
    mkdir -m 755 "$WORK/root-only"
    chmod 755 "$WORK"
    RUN_AS="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    run --dest "$WORK/root-only/Suite"
    expect_code 8
    expect_err "$WORK/root-only/Suite: cannot be made (Permission denied)"
    run --dest "$WORK/root-only"
    expect_code 8
    expect_err "$WORK/root-only: cannot be written to (Permission denied)"
    [ -z "$(ls -A "$WORK/root-only")" ] || fail "something was written"
    ;;
  disk-full)
    # The user's own copy of the first file stays as it was; no temporary
    # file is left.
    demo_release
    mount_tmpfs "$WORK/drive" 256k
    mkdir -p "$WORK/drive/Demo Suite/data"
    echo "precious" >"$WORK/drive/Demo Suite/data/numbers.txt"
    run --dest "$WORK/drive"
    expect_code 9
    expect_err "$WORK/drive: write error (No space left on device)"
    [ "$(cat "$WORK/drive/Demo Suite/data/numbers.txt")" = precious ] || fail "the user's file was changed"
    [ -z "$(find "$WORK/drive" -name '.*' -newer "$RELEASE/install.ini")" ] || fail "a temporary file was left"
    ;;
  interrupted)
    # Ctrl-C in the middle of an entry (its writes slowed down by strace so
    # that the signal lands while it is being written): the entry stops, its
    # temporary file is removed, and the exit code says so.
    RELEASE="$WORK/release"
    mkdir -p "$RELEASE" "$WORK/big" "$WORK/dest"
    head -c 40M /dev/zero >"$WORK/big/large.bin"
    (cd "$WORK/big" && "$MAKE_RAR" "$RELEASE/suite.rar" large.bin) >/dev/null || fail "make_rar failed"
    printf 'Suite\r\nSub\r\ninfo.nfo\r\nfile_id.diz\r\nSuite\r\nsuite.rar\r\n1\r\nsuite.reg\r\n' \
      >"$RELEASE/install.ini"
    # (A sanitized build's leak check cannot run under strace's ptrace.)
    (cd "$RELEASE" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec strace -o /dev/null -e trace=write -e inject=write:delay_enter=10000 \
      "$INSTALLER" --dest "$WORK/dest") 2>"$WORK/err" </dev/null &
    tracer=$!
    for _ in $(seq 500); do
      [ -n "$(find "$WORK/dest" -name '.rar-*.part' 2>/dev/null)" ] && break
      sleep 0.01
    done
    [ -n "$(find "$WORK/dest" -name '.rar-*.part')" ] || fail "the entry was never being written"
    kill -INT "$(pgrep -P "$tracer")"
    CODE=0
    wait "$tracer" || CODE=$?
    expect_code 130
    expect_err "interrupted: the entry being written was removed"
    [ -z "$(ls -A "$WORK/dest")" ] || fail "the interrupted run left $(ls -A "$WORK/dest")"
    ;;
  sfv-good)
    demo_release
    write_sfv "$RELEASE/demo.sfv"
    run --dest "$WORK/target"
    expect_code 0
    for n in 1 2 3 4 5; do expect_err "Checking demo.part$n.rar"; done
    [ "$(grep -n 'Checking demo.part5.rar' "$WORK/err" | cut -d: -f1)" -lt \
      "$(grep -n 'Extracting' "$WORK/err" | head -n1 | cut -d: -f1)" ] || fail "an entry came before the check's end"
    diff -r "$CONTENT" "$WORK/target" >/dev/null || fail "the installed files differ"
    ;;
  sfv-changed-third)
    # A changed byte in the third of five volumes: named, nothing written,
    # the same for --test; the right volume put back, the install completes.
    demo_release
    write_sfv "$RELEASE/DEMO.SFV"
    cp "$RELEASE/demo.part3.rar" "$WORK/good-part3"
    damage_middle "$RELEASE/demo.part3.rar"
    run --dest "$WORK/target"
    expect_code 10
    expect_err 'volume demo.part3.rar does not match its CRC32 in DEMO.SFV'
    [ -e "$WORK/target" ] && fail "the destination was made before the check"
    grep -q 'Checking demo.part4.rar' "$WORK/err" && fail "the check went on after the bad volume"
    run --test
    expect_code 10
    expect_err 'volume demo.part3.rar does not match'
    cp "$WORK/good-part3" "$RELEASE/demo.part3.rar"
    run --dest "$WORK/target"
    expect_code 0
    diff -r "$CONTENT" "$WORK/target" >/dev/null || fail "the installed files differ"
    ;;
  sfv-missing)
    demo_release
    write_sfv "$RELEASE/demo.sfv"
    mv "$RELEASE/demo.part4.rar" "$WORK/put-away"
    run --dest "$WORK/target"
    expect_code 10
    expect_err 'volume demo.part4.rar named in demo.sfv is missing'
    [ -e "$WORK/target" ] && fail "the destination was made before the check"
    mv "$WORK/put-away" "$RELEASE/demo.part4.rar"
    run --dest "$WORK/target"
    expect_code 0
    ;;
  sfv-damaged)
    # Bad lines and names that are no volumes: reported and passed over.
    demo_release
    write_sfv "$RELEASE/demo.sfv"
    printf 'no checksum here\r\n../../etc/passwd 00000000\r\ndemo.part9.rar zzzz\r\n\001\377\r\n' \
      >>"$RELEASE/demo.sfv"
    # More bad lines than are said: the complaints come in the list's order,
    # so the name on line 8 is among them.
    for i in $(seq 25); do printf 'junk line %d, no checksum\r\n' "$i"; done >>"$RELEASE/demo.sfv"
    head -c 3000 /dev/urandom >>"$RELEASE/demo.sfv"
    # A hundred thousand names of another archive: passed over at once, and
    # not a hundred thousand warnings.
    awk 'BEGIN { for (i = 0; i < 100000; i++) print "o.rar 0" }' >>"$RELEASE/demo.sfv"
    run --dest "$WORK/target"
    expect_code 0
    [ "$(grep -c warning "$WORK/err")" -le 21 ] || fail "every bad line got its own warning"
    expect_err "warning: more lines like these"
    expect_err 'demo.sfv: line 7 is not a name and a CRC32'
    expect_err 'names ../../etc/passwd, not a volume of the archive'
    diff -r "$CONTENT" "$WORK/target" >/dev/null || fail "the installed files differ"
    ;;
  *) fail "unknown case $1" ;;
esac
note "passed"
