#!/usr/bin/env bash
# The title cards and the GAME OVER screen in the real game on the modern pipeline, at a fixed
# step of 0.1 s and a fixed seed, each screenshot compared with its reviewed reference.
#   run_cards.sh swipe <exe> <picture_check>   the swipe card of stage1 at three moments
#   run_cards.sh hits <exe> <picture_check>    the same in the hits style (VORN_STAGE_TITLE)
#   run_cards.sh gameover <exe> <picture_check> the GAME OVER screen over the frozen stage
#   run_cards.sh title3d <exe> <picture_check>  the 2D card switched off: the 3D title instead
set -uo pipefail
mode="$1"
exe="$2"
check="${3:-}"
refs="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/reference"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"
# The step and the seed fixed: the enemies move the same in every run and the modern frame's
# clock takes the same step (its own switch), so a frame is drawn the same however long the
# frames took.
export VORN_FRAME_DT=0.1 VORN_PIPELINE_DT=0.1 VORN_SEED=3
# A small window keeps the references small.
mkdir -p "$APPDATA/TheVornRemastered"
echo '{"windowWidth": 480, "windowHeight": 360}' >"$APPDATA/TheVornRemastered/settings.json"

common_checks() {
  ! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
  ! grep -qF "GL error" "$work/out.txt" || fail "a GL error"
  ! grep -qF "modern: a frame was left undrawn" "$work/out.txt" || fail "a frame was left undrawn"
  ! grep -qF "[WARN ] stage title" "$work/out.txt" || fail "a card warning"
}
# With VORN_UPDATE_REFERENCE set, the screenshot becomes the reference (to be reviewed).
compare() {
  if [ -n "${VORN_UPDATE_REFERENCE:-}" ]; then
    cp "$1" "$refs/$2.png" || fail "reference $2 not written"
    return
  fi
  "$check" "$1" "$refs/$2.png" || fail "screenshot $2 differs from its reference"
}
# The card at each frame, from one run: a screenshot at every frame listed, the last one
# ending the run (one cold start of the modern pipeline, not one a frame).
frames() {
  local style="$1" frame list last
  shift
  list=$(IFS=,; echo "$*")
  last="${!#}"
  timeout "$modern_bound" "$exe" --state stage:stage1:max --windowed --screenshot "$work/$style.png" "$list" \
    >"$work/out.txt" 2>&1
  code=$?
  [ "$code" -eq 0 ] || fail "exit code $code, not 0"
  expect_line "modern: stage title stage1 in 2D, $style ("
  expect_line "modern: stage title drawn in 2D (stage1, $style, "
  common_checks
  for frame in "$@"; do
    local shot="$work/${style}_$frame.png"
    [ "$frame" = "$last" ] && shot="$work/$style.png"
    [ -s "$shot" ] || fail "no screenshot at frame $frame"
    compare "$shot" "stage1_${style}_$frame"
  done
}

case "$mode" in
  swipe)
    frames swipe 3 15 31
    ;;
  hits)
    VORN_STAGE_TITLE=hits frames hits 3 15 31
    ;;
  gameover)
    VORN_NO_ENEMIES=1 VORN_GAMEOVER_AT=0.5 VORN_SHOT_ON="GAME OVER" VORN_SHOT_AT="0,1.5" VORN_SHOT_DIR="$work/over" \
      timeout "$modern_bound" "$exe" --state stage:stage1:max --windowed >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "modern: stage title gameover in 2D, swipe ("
    expect_line "modern: GAME OVER in 2D (blood swipe), the frame behind blurred to 22 px and red over 1.0 s"
    common_checks
    compare "$work/over/shot_GAME_OVER_0000.png" "stage1_gameover_0000"
    compare "$work/over/shot_GAME_OVER_1500.png" "stage1_gameover_1500"
    ;;
  title3d)
    VORN_STAGE_TITLE=3d timeout "$modern_bound" "$exe" --state stage:stage1:max --windowed --screenshot "$work/title.png" 20 \
      >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "modern: titles eased (exponential), orthographic when steady, blurred fade in and out (landed at 0.20"
    ! grep -qF "modern: stage title stage1 in 2D" "$work/out.txt" || fail "a 2D card read"
    common_checks
    compare "$work/title.png" "stage1_title3d_20"
    ;;
  *)
    echo "usage: run_cards.sh swipe|hits|gameover|title3d <exe> <picture_check>" >&2
    exit 2
    ;;
esac
echo "ok: $mode"
