#!/usr/bin/env bash
# The story and credits screens of the real executable on the sample data, on one pipeline,
# advancing by themselves (VORN_AUTOPLAY at a fixed frame step) with their review shots:
#   run_story.sh story <pipeline> <exe>    chapter 1: its three pictures and the map screen,
#                                          then the flow's next stage (where the run ends)
#   run_story.sh credits <pipeline> <exe> <picture_probe>
#                                          the credits roll and its logo, which stands whole in
#                                          the middle of the screen at its review shot, then
#                                          the menu
set -uo pipefail
what="$1" pipeline="$2" exe="$3" probe="${4:-}"
. "$(dirname "${BASH_SOURCE[0]}")/../support/exe_run.sh"
shots="$work/shots"
run() {
  VORN_SHOTS="$shots" VORN_AUTOPLAY=1 VORN_SEED=3 VORN_SIMSTEPS=8 VORN_FRAME_DT=0.05 VORN_PIPELINE_DT=0.05 VORN_QUIT_ON="$1" \
    timeout "$modern_bound" "$exe" --pipeline "$pipeline" --windowed --state "$2" >"$work/out.txt" 2>&1
}
shot() { # the review shot of that label, written and not empty
  local f
  f=$(find "$shots" -name "*_$1.png" -size +1k | head -1)
  [ -n "$f" ] || fail "no shot $1"
  expect_line "[info ] screenshot $f"
}

case "$what" in
  story)
    run stage story:1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "[info ] story: chapter 1 (3 images) (auto-advance)"
    for label in story1_image1 story1_image2 story1_image3 story1_map; do shot "$label"; done
    expect_line "[info ] state -> stage"
    ;;
  credits)
    run menu credits
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "[info ] story: chapter 6 (0 images) (auto-advance)"
    shot credits_credits
    shot credits_logo
    expect_line "[info ] state -> menu"
    if [ -n "$probe" ]; then
      # The logo's gold name in the middle of the screen (the logo 256 high from y 112).
      logo=$(find "$shots" -name "*_credits_logo.png" | head -1)
      gold=$("$probe" "$logo" 240 205 400 245 240 200 80 60 | sed -n 's/.* near \([0-9.]*\).*/\1/p')
      awk -v g="$gold" 'BEGIN { exit !(g > 0.05) }' || fail "the logo's name is not in the middle of the screen ($gold)"
    fi
    ;;
  *)
    echo "usage: run_story.sh story|credits classic|modern <exe>" >&2
    exit 2
    ;;
esac
! grep -qF "story: map.glb missing" "$work/out.txt" || fail "the map model was not found"
! grep -qE "localization: missing|texture not found|fatal:" "$work/out.txt" || fail "a file or text was missing"
echo "ok: $what on $pipeline"
