#!/usr/bin/env bash
# Brings one boss down headless with the real executable: the stage starts at the boss's
# checkpoint and the bots fight it at a fixed step (their heroes kept alive) until the boss
# falls and the stage ends (the boss section's sweep, or the stage's script). Checks the boss
# music, the lines of the boss's fall and of the stage's end, and the stage's result.
#   run_boss_down.sh <exe> <stage id> <checkpoint> <boss> <result> <expected line>...
set -uo pipefail
exe="$1" id="$2" checkpoint="$3" boss="$4" result="$5"
shift 5
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"

VORN_QUIT_AFTER="$id" VORN_CHECKPOINT="$checkpoint" VORN_SEED=5 VORN_FIXEDDT=0.0125 VORN_SIMSTEPS=8 \
  VORN_AUTOPLAY=1 VORN_GOD=1 timeout 200 "$exe" --pipeline classic --state "stage:$id:max" \
  >"$work/out.txt" 2>"$work/err.txt"
code=$?
# A chapter result asks for the story screen next; a build without one ends there, saying so.
if [ "$result" -eq 4 ] && grep -qF "state 'story:" "$work/err.txt"; then
  [ "$code" -le 1 ] || fail "exit code $code"
else
  [ "$code" -eq 0 ] || fail "exit code $code, not 0"
fi
! grep -qF "autoplay FAILED" "$work/err.txt" || fail "the bots gave up"
! grep -qF "fatal:" "$work/err.txt" || fail "an error escaped"
expect_line "[info ] spawn $boss (type"
expect_line "[info ] stage $id: boss music"
expect_line "[info ] stage $id: finished, result $result -> flow::afterStage"
! grep -qF "GAME OVER" "$work/out.txt" || fail "the game went over before the boss fell"
for line in "$@"; do grep -qF -- "$line" "$work/out.txt" "$work/err.txt" || fail "no line \"$line\""; done
grep -F "boss defeated" -B1 "$work/out.txt" | head -1
echo "ok: $boss down"
