#!/usr/bin/env bash
# Fights one boss headless with the real executable: the stage starts at the boss's
# checkpoint, a scripted hero walks up to the boss and punches until one of them falls, at
# a fixed step. Checks that the boss was made, that the boss music started, that the fight
# ended the stage or the game as the boss section says, the lines the boss logs on the way,
# and the screenshot of the boss taken under the classic pipeline.
#   run_boss.sh <exe> <stage id> <checkpoint> <boss> <screenshot event> <expected line>...
set -uo pipefail
exe="$1" id="$2" checkpoint="$3" boss="$4" event="$5"
shift 5
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"

# Up to the boss, then a punch every quarter of a second for a minute.
keys="20:Up:150"
for ((f = 170; f < 5000; f += 20)); do keys="$keys,$f:Left Ctrl:4"; done
for ((f = 600; f < 5000; f += 400)); do keys="$keys,$f:Up:30"; done

VORN_QUIT_AFTER="$id" VORN_CHECKPOINT="$checkpoint" VORN_SEED=5 VORN_FIXEDDT=0.0125 VORN_SIMSTEPS=4 \
  VORN_BOSS_LIFE=24 VORN_KEYS="$keys" VORN_SHOT_ON="$event" VORN_SHOT_AT="0.5" VORN_SHOT_DIR="$work/shots" \
  timeout 300 "$exe" --pipeline classic --state "stage:$id:max" >"$work/out.txt" 2>"$work/err.txt"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
expect_line "[info ] stage $id loaded:"
expect_line "[info ] spawn $boss (type"
expect_line "[info ] stage $id: boss music"
if grep -qF "[info ] stage $id: GAME OVER" "$work/out.txt"; then
  echo "the boss won: game over"
else
  expect_line "[info ] stage $id: end ("
  echo "the hero won: the stage ended"
fi
for line in "$@"; do grep -qF -- "$line" "$work/out.txt" "$work/err.txt" || fail "no line \"$line\""; done
! grep -qF "fatal:" "$work/err.txt" || fail "an error escaped"
! grep -qF "character '$boss'" "$work/out.txt" "$work/err.txt" || fail "the boss could not be made"
shot=$(ls "$work/shots" 2>/dev/null | head -1)
[ -n "$shot" ] && [ -s "$work/shots/$shot" ] || fail "no screenshot of $boss"
[ -z "${VORN_KEEP_SHOTS:-}" ] || cp -r "$work/shots" "$VORN_KEEP_SHOTS/$boss"
echo "ok: $boss"
