#!/usr/bin/env bash
# The first stage with one life and an idle hero, headless at a fixed step, from a few fixed
# seeds: every fight ends with the hero beaten, his death and GAME OVER (caught by the GAME
# OVER event's screenshot, which ends the run). Seed 5 once left its enemies in guard for good
# beside him, just out of their striking distance.
#   run_idle_fight.sh <exe> <seed>...
set -uo pipefail
exe="$1"
shift
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"

mkdir -p "$APPDATA/TheVornRemastered" && echo '{"lives": 1}' >"$APPDATA/TheVornRemastered/settings.json"
for seed in "$@"; do
  VORN_SEED="$seed" VORN_SHOT_ON="GAME OVER" VORN_SHOT_AT="0.5" VORN_SHOT_DIR="$work/over$seed" \
    VORN_FIXEDDT=0.0125 VORN_SIMSTEPS=16 timeout 150 "$exe" --pipeline classic --state stage:stage1:max \
    >"$work/out.txt" 2>"$work/err.txt"
  code=$?
  [ "$code" -eq 0 ] || fail "seed $seed: exit code $code, not 0 (124: the fight never ended)"
  ! grep -qF "fatal:" "$work/err.txt" || fail "seed $seed: an error escaped"
  expect_line "[info ] hero max dies (no lives left)"
  expect_line "[info ] stage stage1: GAME OVER t="
  [ -s "$work/over$seed/shot_GAME_OVER_0500.png" ] || fail "seed $seed: no GAME OVER screenshot"
  echo "seed $seed: $(grep -oF 'hero max dies (no lives left)' "$work/out.txt"), $(grep -o 'GAME OVER t=.*' "$work/out.txt")"
done
echo "ok: the idle hero falls in every fight"
