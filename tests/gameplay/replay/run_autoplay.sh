#!/usr/bin/env bash
# Lets the bots play a sample stage by themselves while it is recorded, then plays the
# recording back on the same stage: the first run must reach the stage's end without an
# autoplay failure and leave one recording, the second must match every check of it. The
# bots fight their way through the stage's enemies, in a small window so that the run,
# one step a frame while it records, stays short.
#   run_autoplay.sh <exe> <stage id> <heroes, comma-separated> [seed, 1 by default]
set -uo pipefail
exe="$1"
stage="$2"
heroes="$3"
seed="${4:-1}"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"
first="${heroes%%,*}"
printf '{"renderPipeline": "classic", "fullscreen": false, "windowWidth": 320, "windowHeight": 240, "frameRateCap": 0}' >"$work/settings.json"
run() {
  timeout 450 "$exe" --settings "$work/settings.json" --pipeline classic --state "stage:$stage:$first" \
    >"$work/out.txt" 2>"$work/err.txt"
}

VORN_SEED="$seed" VORN_AUTOPLAY=1 VORN_RECORD="$work/rec" VORN_PLAYERS="$heroes" VORN_SIMSTEPS=1 run
code=$?
[ "$code" -eq 0 ] || fail "autoplay: exit code $code, not 0"
! grep -qF "autoplay FAILED" "$work/out.txt" "$work/err.txt" || fail "the bots failed"
expect_line "[info ] stage $stage: seed $seed (autoplay)"
expect_line "[info ] record: stage $stage is recorded (a step = 0.0167 s, the frame rate capped at 60)"
# Its end: the last checkpoint passed, a boss section cleared or its script's own end.
expect_line "[info ] stage $stage: finished ("
grep -qF " dies" "$work/out.txt" || fail "no enemy fell"
expect_line "[info ] record: stage $stage over - the game closes (VORN_RECORD records one stage)"
expect_line "[info ] record: stage $stage - "
names="${heroes//,/-}"
shopt -s nullglob
files=("$work/rec/"*"_${stage}_${names}.vornrec.json")
[ "${#files[@]}" -eq 1 ] || fail "not one recording named *_${stage}_${names}.vornrec.json: $(ls "$work/rec" 2>&1)"
recording="${files[0]}"
steps=$(sed -n 's/^  "steps": \([0-9]*\),\{0,1\}$/\1/p' "$recording")
[ -n "$steps" ] && [ "$steps" -gt 0 ] || fail "no steps in $recording"
checks=$((steps / 60))
mv "$work/out.txt" "$work/recorded.txt"

VORN_REPLAY="$recording" VORN_PLAYERS="$heroes" VORN_SIMSTEPS=8 run
code=$?
[ "$code" -eq 0 ] || fail "replay: exit code $code, not 0"
expect_line "[info ] replay: $recording - stage $stage, $steps steps ("
expect_line "), $checks checks, seed $seed"
expect_line "[info ] replay: over at step $steps ("
expect_line "), all $checks checks matched"
! grep -qF "diverged" "$work/err.txt" || fail "the playback diverged"
echo "ok: $stage with $heroes, $steps steps, $checks checks"
