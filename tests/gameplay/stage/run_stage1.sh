#!/usr/bin/env bash
# Plays the generated first stage with the real executable, headless, from its start to its
# end at a fixed step, the bot fighting the hero through its enemies (from a seed with which
# he clears it), and checks the log, the hand-over to the game flow, the exit code and
# the checkpoint screenshots. Info lines go to the standard output, warnings and errors to
# the standard error: each is kept in a file of its own so that their lines stay whole.
#   run_stage1.sh <exe>
set -uo pipefail
exe="$1"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"
# A small window keeps the frames short.
printf '{"renderPipeline": "classic", "fullscreen": false, "windowWidth": 320, "windowHeight": 240}' >"$work/settings.json"

VORN_AUTOPLAY=1 VORN_SEED=9 VORN_SHOTS="$work/shots" VORN_FIXEDDT=0.0125 VORN_SIMSTEPS=8 VORN_QUIT_AFTER=stage1 \
  timeout 150 "$exe" --settings "$work/settings.json" --pipeline classic --state stage:stage1:max >"$work/out.txt" 2>"$work/err.txt"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
expect_line "[info ] stage stage1 loaded: 4 props, 2 checkpoints, 3 lights, 1 heroes"
expect_line "[info ] stage stage1: checkpoint 0 ("
expect_line "[info ] stage stage1: start -> game"
expect_line "[info ] stage stage1: checkpoint 0 cleared"
expect_line "[info ] enemy rock dies"
expect_line "[info ] stage stage1: checkpoint 0 exit to 1, heroes at"
expect_line "[info ] stage stage1: checkpoint 1 ("
expect_line "[info ] stage stage1: checkpoint 1 second wave ("
expect_line "[info ] stage stage1: end (last checkpoint passed)"
expect_line "[info ] stage stage1: finished (next)"
expect_line "[info ] stage stage1: finished, result 1 -> flow::afterStage"
expect_line "[info ] flow: stage1 ended with result 1"
! grep -qF "fatal:" "$work/err.txt" || fail "an error escaped"
! grep -qF "autoplay FAILED" "$work/err.txt" || fail "the bot failed"
for shot in 000_stage1_intro 001_stage1_ck0 002_stage1_ck1 003_stage1_end; do
  [ -s "$work/shots/$shot.png" ] || fail "no screenshot $shot.png"
done

# Event screenshots: from the first checkpoint's exit on, one step a frame, a shot at 0 and
# 0.5 s after it, and then the game closes before the stage ends.
VORN_AUTOPLAY=1 VORN_SEED=9 VORN_SHOT_ON="checkpoint 0 exit to 1" VORN_SHOT_AT="0.5,0" VORN_SHOT_DIR="$work/event" VORN_FIXEDDT=0.0125 \
  VORN_SIMSTEPS=8 timeout 150 "$exe" --settings "$work/settings.json" --pipeline classic --state stage:stage1:max >"$work/out.txt" 2>"$work/err.txt"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
for shot in shot_checkpoint_0_exit_to_1_0000 shot_checkpoint_0_exit_to_1_0500; do
  [ -s "$work/event/$shot.png" ] || fail "no screenshot $shot.png"
done
expect_line "[info ] debug: shot $work/event/shot_checkpoint_0_exit_to_1_0500.png at 0.500 s after 'checkpoint 0 exit to 1'"
! grep -qF "stage stage1: finished" "$work/out.txt" || fail "the stage ran on after its last event shot"
echo "ok: stage1"
