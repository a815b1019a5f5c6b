#!/usr/bin/env bash
# A pipe with nobody at its other end in place of a data file (or of the log file, or of the
# file VORN_TOUR names) must never hold the game: every reader refuses it at once and says so,
# and the run goes on and ends as usual. The game runs from a copy beside a copy of its data,
# where the pipes stand, within a time bound.
#   run_pipes.sh front <exe>   the intro into the menu: the language file, a font's metrics, a
#                              hero's traits file, an intro clip and the log file
#   run_pipes.sh stage <exe>   stage1 in the modern pipeline: the materials index, a texture,
#                              a model, "settle.json", the review tour's file and the camera
#                              track (VORN_CAMTRACK)
#   run_pipes.sh writers <exe> the sandbox in the classic pipeline, its screenshots pipes: the
#                              last one of "--screenshot" ends the run at once as ever, with a
#                              warning; a listed one and an F12 one are told and the run goes on
set -uo pipefail
mode="$1"
exe="$2"
. "$(dirname "${BASH_SOURCE[0]}")/../support/exe_run.sh"
export VORN_FRAME_DT=0.1

ln "$exe" "$work/vorn" 2>/dev/null || cp "$exe" "$work/vorn"
cp -r "$(dirname "$exe")/data" "$work/data"
classic="$work/data/TheVorn/assets"
remaster="$work/data/TheVornRemastered/assets"
pipe() { rm -f "$1" && mkfifo "$1" || fail "no pipe at $1"; }
# A small window: frames of the modern pipeline are slow on a software renderer.
mkdir -p "$APPDATA/TheVornRemastered"
echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
# A reader that waited on a pipe would hold the run until the bound ends it: the game takes
# the first signal for a request to quit, which a held run never reads, so a second ends it.
run() {
  timeout -k 10 "$modern_bound" "$work/vorn" "$@" >"$work/out.txt" 2>&1
  code=$?
  [ "$code" -ne 124 ] && [ "$code" -ne 137 ] || fail "the run was held until its time ran out"
  [ "$code" -eq 0 ] || fail "exit code $code, not 0"
  ! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
  [ -s "$work/x.png" ] || fail "no screenshot"
}

case "$mode" in
  front)
    pipe "$classic/lang/en.json"
    pipe "$remaster/ui/fonts/text1.json"
    pipe "$classic/gamedata/raw/characters/Max.raw.json"
    pipe "$remaster/video/clip2.mp4"
    pipe "$work/thevornremastered.log"
    run --screenshot "$work/x.png" 90
    expect_line "[WARN ] log: thevornremastered.log cannot be opened (not a regular file): no log file"
    expect_line "[WARN ] localization: $classic/lang/en.json: cannot be read (not a regular file)"
    expect_line "[WARN ] font: $remaster/ui/fonts/text1.json: cannot be read (not a regular file)"
    expect_line "[WARN ] video: $remaster/video/clip2.mp4: not a regular file"
    expect_line "[WARN ] menu: $classic/gamedata/raw/characters/Max.raw.json: cannot be read (not a regular file)"
    expect_line "[info ] state -> menu"
    ;;
  stage)
    pipe "$remaster/materials/index.json"
    pipe "$classic/textures/hires/floor.png"
    pipe "$remaster/models/x/powerups.glb"
    pipe "$remaster/settle.json"
    pipe "$work/tour.json"
    pipe "$work/camtrack.txt"
    VORN_TOUR="$work/tour.json" VORN_CAMTRACK="$work/camtrack.txt" \
      run --state stage:stage1:max --pipeline modern --windowed --screenshot "$work/x.png" 6
    expect_line "[WARN ] materials: $remaster/materials/index.json: cannot be read (not a regular file)"
    expect_line "[WARN ] texture load failed: $classic/textures/hires/floor.png (not a regular file)"
    expect_line "[ERROR] cannot load model $remaster/models/x/powerups.glb (cannot open it: not a regular file)"
    expect_line "[WARN ] modern: settle.json: cannot be read (not a regular file)"
    expect_line "[WARN ] modern: VORN_TOUR $work/tour.json: cannot be read (not a regular file)"
    expect_line "modern: stage stage1: its first frame drawn behind the loading screen in "
    expect_line "[WARN ] modern: VORN_CAMTRACK $work/camtrack.txt: not written (not a regular file)"
    ;;
  writers)
    echo '{"renderPipeline": "classic", "windowWidth": 320, "windowHeight": 240}' \
      >"$APPDATA/TheVornRemastered/settings.json"
    # The run's last screenshot a pipe: the run ends at its frame, the file left alone.
    pipe "$work/last.png"
    timeout -k 10 120 "$work/vorn" --state sandbox --windowed --screenshot "$work/last.png" 20 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -ne 124 ] && [ "$code" -ne 137 ] || fail "the run was held by its screenshot"
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "[WARN ] screenshot $work/last.png not written (not a regular file)"
    ! grep -qF "[info ] screenshot $work/last.png" "$work/out.txt" || fail "told as written"
    [ -p "$work/last.png" ] || fail "the pipe was replaced"
    # A listed screenshot and an F12 one are pipes: each told, the run goes on to its last one.
    pipe "$work/x_8.png"
    pipe "$work/shot000.png"
    VORN_KEYS="12:F12:1" run --state sandbox --windowed --screenshot "$work/x.png" 8,20
    expect_line "[WARN ] screenshot $work/x_8.png not written (not a regular file)"
    expect_line "[WARN ] screenshot shot000.png not written (not a regular file)"
    expect_line "[info ] screenshot $work/x.png"
    ;;
  *)
    echo "usage: run_pipes.sh front|stage|writers <exe>" >&2
    exit 2
    ;;
esac
echo "ok: $mode"
