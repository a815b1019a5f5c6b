#!/usr/bin/env bash
# Runs the real executable with a diagnostic switch on the generated sample data and checks
# what it leaves behind.
#   run_diagnostics.sh crash <exe>   VORN_CRASH_TEST: the log's crash lines and the dump, with
#                                    the game's own function names; a second crash keeps the
#                                    first dump
#   run_diagnostics.sh trace <exe>   VORN_FILE_TRACE on the sandbox: every data file the game
#                                    read is listed (checked against strace when it can run)
#   run_diagnostics.sh pacing <exe>  the modern pipeline's frame pacing on the sandbox, slowed on purpose
#                                    (VORN_PACING_SLEEP): slow seconds and the summary
set -uo pipefail
mode="$1"
exe="$2"
. "$(dirname "${BASH_SOURCE[0]}")/../support/exe_run.sh"

case "$mode" in
  crash)
    VORN_CRASH_TEST=1 "$exe" --pipeline classic --state sandbox >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 139 ] || fail "exit code $code, not 139 (SIGSEGV)"
    log="$work/thevornremastered.log"
    dump="$work/thevornremastered.dmp"
    grep -qF "[info ] VORN_CRASH_TEST: crashing on purpose" "$log" || fail "no crash-test line in the log"
    grep -qE '^\[ERROR\] crash: access violation \(SIGSEGV, SEGV_MAPERR\) in vorn\+0x[0-9A-F]+, writing address 0x0$' "$log" \
      || fail "no fault line in the log"
    grep -qE '^\[ERROR\] crash:   #0  vorn\+0x[0-9A-F]+ vorn::runGame\+0x[0-9A-F]+$' "$log" || fail "frame 0 is not runGame"
    grep -qE '^\[ERROR\] crash:   #1  vorn\+0x[0-9A-F]+ vorn::entryMain\+0x' "$log" || fail "frame 1 is not entryMain"
    grep -qF "[ERROR] crash: minidump thevornremastered.dmp" "$log" || fail "no dump line"
    [ -s "$dump" ] || fail "no dump"
    grep -qF "signal 11 SIGSEGV, code 1 SEGV_MAPERR, address 0x0" "$dump" || fail "the dump lacks the signal"
    grep -qE '^  #0  vorn\+0x[0-9A-F]+ vorn::runGame\+0x' "$dump" || fail "the dump lacks the frames"
    cp "$dump" "$work/first.dmp"
    VORN_CRASH_TEST=1 "$exe" --pipeline classic --state sandbox >"$work/out.txt" 2>&1
    cmp -s "$dump" "$work/first.dmp" || fail "the second crash changed the first dump"
    grep -qF "[ERROR] crash: minidump thevornremastered.2.dmp" "$log" || fail "the second dump is not named .2.dmp"
    [ -s "$work/thevornremastered.2.dmp" ] || fail "no second dump"
    ;;
  trace)
    trace="$work/trace.txt"
    run=("$exe" --pipeline classic --state sandbox --windowed --screenshot "$work/x.png" 3)
    if strace -f -qq -o /dev/null true 2>/dev/null; then
      VORN_FILE_TRACE="$trace" strace -f -qq -o "$work/strace.txt" -e trace=open,openat,creat -e status=successful \
        "${run[@]}" >"$work/out.txt" 2>&1
    else
      echo "note: strace cannot run here; the trace is checked without it"
      VORN_FILE_TRACE="$trace" "${run[@]}" >"$work/out.txt" 2>&1
    fi
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "[info ] file trace: every file opened or asked for, into $trace ("
    data="$(cd "$(dirname "$exe")/data" && pwd)"
    # What each reader opened: the JSON files, the font atlas, the stage and character models,
    # the textures (stb_image), the music (libsndfile).
    for f in TheVornRemastered/assets/ui/fonts/text1.json TheVorn/assets/lang/en.json \
             TheVornRemastered/assets/models/characters/max.glb TheVorn/assets/textures/hires/floor.png \
             TheVorn/assets/audio/music/waiting.mp3; do
      grep -qxF "R $data/$f" "$trace" || fail "no R line for $f"
    done
    grep -qxF "M $data/TheVornRemastered/assets/models/stages/stage1.glb" "$trace" || fail "no M line for the override asked for"
    grep -qE "^W $work/config/TheVornRemastered/settings.json" "$trace" || fail "no W line for the settings"
    [ -z "$(sort "$trace" | uniq -d)" ] || fail "a record stands twice"
    grep -vqE '^[RWMSLQ] /' "$trace" && fail "a line that is not a record"
    # Every data file the game opened, as the kernel saw it, is in the trace.
    if [ -s "$work/strace.txt" ]; then
      grep -o "\"$data/[^\"]*\"" "$work/strace.txt" | tr -d '"' | sort -u >"$work/opened.txt"
      grep '^R ' "$trace" | cut -c3- | grep -F "$data/" | sort -u >"$work/traced.txt"
      [ -s "$work/opened.txt" ] || fail "strace saw no data file opened"
      missing="$(comm -23 "$work/opened.txt" "$work/traced.txt")"
      [ -z "$missing" ] || fail "opened but not traced: $missing"
    fi
    ;;
  pacing)
    # The modern pipeline's frames, 30 ms more on every frame from the 2nd on: every second
    # has two or more slow frames. A small window keeps a frame well under half a second on a
    # loaded machine, and 40 frames make more than one measured second.
    mkdir -p "$APPDATA/TheVornRemastered"
    echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
    VORN_PACING_SLEEP=30:1:2 "$exe" --state sandbox --windowed --screenshot "$work/x.png" 40 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "[info ] frame pacing: the GPU's temperature not read (no libnvidia-ml.so.1 (not among the system's libraries: another GPU's driver))"
    grep -qE '^\[info \] frame pacing: slow second at frame [0-9]+ \([0-9.]+ s in\): [0-9]+ fps \(the screen [0-9]+ Hz(, capped at [0-9]+)?\), ([2-9]|[1-9][0-9]+) frame\(s\) over [0-9]+ ms, the longest [0-9]+ ms; renderer CPU ' "$work/out.txt" \
      || fail "no slow second with the slept frames"
    grep -qE '^\[info \] frame pacing: [1-9][0-9]* slow second\(s\) of [1-9][0-9]* measured \(the lines "frame pacing: slow second"\), [0-9.]+ fps mean' "$work/out.txt" \
      || fail "no summary"
    VORN_NVML_OFF=1 "$exe" --state sandbox --windowed --screenshot "$work/y.png" 3 >"$work/out.txt" 2>&1
    expect_line "[info ] frame pacing: the GPU's temperature not read (VORN_NVML_OFF)"
    ;;
  *)
    echo "usage: run_diagnostics.sh crash|trace|pacing <exe>" >&2
    exit 2
    ;;
esac
echo "ok: $mode"
