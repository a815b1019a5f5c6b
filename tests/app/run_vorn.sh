#!/usr/bin/env bash
# Runs a real executable of the game on the generated sample data (the data folder beside
# it) with a private settings folder, and checks its exit code and its log.
#   run_vorn.sh default <exe>   no start state: a first run starts the intro, whose clips
#                               lead to the menu (a fixed step of 0.1 s, ended by a
#                               screenshot), in the modern pipeline of the default settings;
#                               but the full game on a renderer that draws on the CPU chooses
#                               the classic one, says why, and a second run keeps it
#   run_vorn.sh classic <exe>   --pipeline classic with a screenshot list
#   run_vorn.sh music <exe>     the sandbox on SDL's disk audio driver: its music reaches
#                               the device file as samples that are not silence
#   run_vorn.sh oddpath <exe>   a copy of the game and its data in a folder whose name is no
#                               UTF-8: it starts, reads SHARED.txt and ends as usual
#   run_vorn.sh egl <exe>       a stage in each pipeline in a window of SDL's offscreen
#                               driver (an EGL context, no X display)
#   run_vorn.sh play <exe>      ./play without arguments (its set-up and build stood in for,
#                               the game this build's): the intro, then the menu, in a window
#   run_vorn.sh keys <exe>      VORN_KEYS presses F12 and F9: a screenshot and the next pipeline
#   run_vorn.sh notobject <exe> a settings file of JSON that is no object (a list, a number, a
#                               text, null): told as invalid, and the start is a first run's,
#                               which on a renderer that draws on the CPU takes the classic
#                               pipeline and writes the file anew
set -uo pipefail
mode="$1"
exe="$2"
. "$(dirname "${BASH_SOURCE[0]}")/../support/exe_run.sh"

# The run ended as it should: exit code 0, no error escaped, the screenshot written.
expect_clean_end() { # <exit code> <screenshot>
  [ "$1" -eq 0 ] || fail "exit code $1, not 0"
  ! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
  [ -s "$2" ] || fail "no screenshot $(basename "$2")"
}

case "$mode" in
  default)
    VORN_FRAME_DT=0.1 "$exe" --screenshot "$work/x.png" 90 >"$work/out.txt" 2>&1
    expect_clean_end $? "$work/x.png"
    expect_line "settings: the first run"
    cpu=0
    grep -qE '^\[info \] OpenGL .* \| (llvmpipe|softpipe)' "$work/out.txt" && cpu=1
    demo=0
    grep -qF "[info ] demo: heroes" "$work/out.txt" && demo=1
    if [ "$cpu" -eq 1 ] && [ "$demo" -eq 0 ]; then
      expect_line "[info ] first run: the classic pipeline, since llvmpipe"
      expect_line " draws on the CPU (a modern frame costs about a hundred times a classic one there; F9 or \"--pipeline modern\" switch to it)"
      expect_line "[info ] render pipeline: classic"
      ! grep -qF "GRAPHIC DETAIL from the menu" "$work/out.txt" || fail "the detail probe asked for in the classic pipeline"
      ! grep -qF "ModernPipeline ready" "$work/out.txt" || fail "a modern pipeline made"
      file="$APPDATA/TheVornRemastered/settings.json"
      grep -qF '"renderPipeline": "classic"' "$file" || fail "the choice not saved: $(cat "$file")"
    else
      expect_line "[info ] ModernPipeline ready (shadows 2, ssao 2, bloom true, fxaa true)"
      expect_line "[info ] render pipeline: modern"
      expect_line "[info ] first run: GRAPHIC DETAIL from the menu's GPU time (within 11 ms a frame: max)"
    fi
    expect_line "[info ] intro: 2 clips after the logo"
    expect_line "[info ] intro: clip 1 clip1 (1.00 s)"
    expect_line "[info ] intro: clip 2 clip2 (1.00 s)"
    expect_line "[info ] state -> menu"
    if [ "$cpu" -eq 1 ] && [ "$demo" -eq 0 ]; then
      # The next run reads the saved choice: no first run, the classic pipeline again.
      VORN_FRAME_DT=0.1 "$exe" --screenshot "$work/y.png" 3 >"$work/out.txt" 2>&1
      expect_clean_end $? "$work/y.png"
      ! grep -qF "settings: the first run" "$work/out.txt" || fail "a second first run"
      expect_line "[info ] render pipeline: classic"
    fi
    ;;
  notobject)
    file="$APPDATA/TheVornRemastered/settings.json"
    for text in '[1, 2, 3]' '42' '"x"' 'null'; do
      mkdir -p "$(dirname "$file")"
      printf '%s' "$text" >"$file"
      VORN_FRAME_DT=0.1 "$exe" --state sandbox --screenshot "$work/x.png" 3 >"$work/out.txt" 2>&1
      expect_clean_end $? "$work/x.png"
      expect_line "[WARN ] settings: $file is invalid (its root is "
      expect_line ", not an object), using defaults"
      expect_line "settings: the first run"
      if grep -qE '^\[info \] OpenGL .* \| (llvmpipe|softpipe)' "$work/out.txt"; then
        expect_line "[info ] first run: the classic pipeline, since "
        expect_line "[info ] render pipeline: classic"
        ! grep -qF "ModernPipeline ready" "$work/out.txt" || fail "a modern pipeline made for $text"
        grep -qF '"renderPipeline": "classic"' "$file" || fail "the choice not saved over $text: $(cat "$file")"
      else
        expect_line "[info ] render pipeline: modern"
      fi
      rm -f "$work/x.png"
    done
    ;;
  classic)
    "$exe" --pipeline classic --state sandbox --windowed --screenshot "$work/x.png" 3 >"$work/out.txt" 2>&1
    expect_clean_end $? "$work/x.png"
    expect_line "[info ] render pipeline: classic"
    expect_line "[info ] localization: en"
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
  oddpath)
    # Linux names are bytes: nothing on the way may insist on UTF-8.
    odd="$work/inst"$'\xff\xfe'"all"
    mkdir -p "$odd"
    ln "$exe" "$odd/vorn" 2>/dev/null || cp "$exe" "$odd/vorn"
    cp -r "$(dirname "$exe")/data" "$odd/data"
    "$odd/vorn" --pipeline classic --state sandbox --windowed --screenshot "$work/x.png" 3 >"$work/out.txt" 2>&1
    expect_clean_end $? "$work/x.png"
    expect_line "[info ] shared files: 1 stored once ($odd/data/SHARED.txt)"
    expect_line "[info ] render pipeline: classic"
    ;;
  egl)
    # SDL's offscreen driver, without an X display: the context comes through EGL, as in a
    # Wayland window, where one thread at a time may hold the window's surface. The classic
    # pipeline draws a stage with the loader's thread on a context of its own (which llvmpipe
    # gets only with VORN_LOADING_TURNS=0); the modern one draws its loading screen from its
    # thread, then the stage.
    env -u DISPLAY SDL_VIDEODRIVER=offscreen VORN_LOADING_TURNS=0 "$exe" --pipeline classic --state stage:stage1:max \
      --screenshot "$work/x.png" 30 >"$work/out.txt" 2>&1
    expect_clean_end $? "$work/x.png"
    expect_line "window: an EGL context (no GLX display)"
    expect_line "[info ] ClassicPipeline ready"
    expect_line "[info ] render pipeline: classic"
    expect_line " workers and a GL context of its own"
    ! grep -qF "cannot be made current" "$work/out.txt" || fail "a context was not made current"
    env -u DISPLAY SDL_VIDEODRIVER=offscreen VORN_FRAME_DT=0.1 VORN_LOADING_SHOT="$work/loading.png" "$exe" \
      --pipeline modern --state stage:stage1:max --screenshot "$work/m.png" 5 >"$work/out.txt" 2>&1
    expect_clean_end $? "$work/m.png"
    expect_line "[info ] render pipeline: modern"
    expect_line "[info ] loading shot 0: $work/loading.png"
    grep -qE "loading screen: [1-9][0-9]* frames drawn" "$work/out.txt" || fail "no loading screen frames"
    ! grep -qF "cannot be made current" "$work/out.txt" || fail "a context was not made current (modern)"
    ! grep -qF "surface not taken back" "$work/out.txt" || fail "the window's surface stayed with the screen"
    [ -s "$work/loading.png" ] || fail "no loading screen shot"
    ;;
  play)
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
    mkdir -p "$work/root/scripts" "$work/build/bin" "$work/fake" "$APPDATA/TheVornRemastered"
    cp "$here/../../play" "$work/root/play"
    printf '#!/bin/sh\nexit 0\n' >"$work/root/scripts/setup.sh"
    printf '#!/bin/sh\nexit 0\n' >"$work/fake/cmake"
    chmod +x "$work/root/scripts/setup.sh" "$work/fake/cmake"
    ln -s "$exe" "$work/build/bin/vorn"
    # The player's own settings ask for fullscreen: ./play holds the game in a window.
    printf '{"renderPipeline": "classic", "fullscreen": true, "windowWidth": 320, "windowHeight": 240}' \
      >"$APPDATA/TheVornRemastered/settings.json"
    PATH="$work/fake:$PATH" VORN_BUILD_DIR="$work/build" VORN_FRAME_DT=0.1 VORN_QUIT_ON=menu \
      timeout 150 bash "$work/root/play" >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    ! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
    expect_line "[info ] intro: 2 clips after the logo"
    expect_line "[info ] intro: clip 1 clip1"
    expect_line "[info ] state -> menu"
    expect_line "[info ] VORN_QUIT_ON: quitting on state menu"
    ! grep -qF "window: fullscreen" "$work/out.txt" || fail "not in a window"
    ! grep -qF "state -> sandbox" "$work/out.txt" || fail "the sandbox"
    ;;
  keys)
    printf '{"renderPipeline": "classic", "fullscreen": false, "windowWidth": 320, "windowHeight": 240}' \
      >"$work/settings.json"
    VORN_KEYS="10:F12:1,20:F12:3,30:F9:1" "$exe" --settings "$work/settings.json" --state sandbox --windowed \
      --screenshot "$work/x.png" 45 >"$work/out.txt" 2>&1
    expect_clean_end $? "$work/x.png"
    expect_line "[info ] screenshot shot000.png"
    expect_line "[info ] screenshot shot001.png"
    ! grep -qF "shot002.png" "$work/out.txt" || fail "a held F12 wrote more than one screenshot"
    [ -s "$work/shot000.png" ] && [ -s "$work/shot001.png" ] || fail "no shot000.png or shot001.png"
    expect_line "[info ] render pipeline: modern"
    ;;
  *)
    echo "usage: run_vorn.sh default|classic|music|oddpath|egl|play|keys <exe>" >&2
    exit 2
    ;;
esac
echo "ok: $mode"
