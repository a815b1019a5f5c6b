#!/usr/bin/env bash
# Runs a real executable of the game on the generated sample data (the data folder beside
# it) with a private settings folder, and checks its exit code and its log.
#   run_vorn.sh default <exe>   no start state: the default settings start the modern
#                               pipeline and the intro, whose clips lead to the menu (a fixed
#                               step of 0.1 s, ended by a screenshot)
#   run_vorn.sh classic <exe>   --pipeline classic with a screenshot list
#   run_vorn.sh music <exe>     the sandbox on SDL's disk audio driver: its music reaches
#                               the device file as samples that are not silence
set -uo pipefail
mode="$1"
exe="$2"
. "$(dirname "${BASH_SOURCE[0]}")/../support/exe_run.sh"

case "$mode" in
  default)
    VORN_FRAME_DT=0.1 "$exe" --screenshot "$work/x.png" 90 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "settings: the first run"
    expect_line "[info ] ModernPipeline ready (shadows 2, ssao 2, bloom true, fxaa true)"
    expect_line "[info ] render pipeline: modern"
    expect_line "[info ] intro: 2 clips after the logo"
    expect_line "[info ] intro: clip 1 clip1 (1.00 s)"
    expect_line "[info ] intro: clip 2 clip2 (1.00 s)"
    expect_line "[info ] state -> menu"
    ! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
    [ -s "$work/x.png" ] || fail "no screenshot x.png"
    ;;
  classic)
    "$exe" --pipeline classic --state sandbox --windowed --screenshot "$work/x.png" 3 >"$work/out.txt" 2>&1
    code=$?
    expect_line "[info ] render pipeline: classic"
    expect_line "[info ] localization: en"
    ! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    [ -s "$work/x.png" ] || fail "no screenshot x.png"
    expect_line "[info ] screenshot $work/x.png"
    [ -n "$(find "$APPDATA" -name settings.json)" ] || fail "no settings written"
    ;;
  music)
    # The disk driver writes what the device would play, at the pace of real time.
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw" \
      "$exe" --pipeline classic --state sandbox --windowed --screenshot "$work/x.png" 90 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "audio: SDL2 + libsndfile"
    ! grep -qF "audio: cannot stream" "$work/out.txt" || fail "the music was not streamed"
    [ -s "$work/device.raw" ] || fail "nothing reached the device file"
    # Count the bytes that are not zero; silence is all zeros.
    loud=$(tr -d '\000' < "$work/device.raw" | wc -c)
    [ "$loud" -gt 10000 ] || fail "the device file holds silence ($loud bytes not zero)"
    ;;
  *)
    echo "usage: run_vorn.sh default|classic|music <exe>" >&2
    exit 2
    ;;
esac
echo "ok: $mode"
