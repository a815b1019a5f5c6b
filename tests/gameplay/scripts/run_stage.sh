#!/usr/bin/env bash
# Plays one generated stage with the real executable, headless, from its start to its end at
# a fixed step and without enemies, and checks its load, every checkpoint, its result and
# hand-over to the game flow, the checkpoint screenshots and the lines its script logs.
#   run_stage.sh <exe> <stage id> <checkpoints>[-<checkpoint passed before its shot>] <result> [expected line ...]
set -uo pipefail
exe="$1" id="$2" checkpoints="${3%%-*}" result="$4" unshot="-1"
[ "$3" = "$checkpoints" ] || unshot="${3#*-}"
shift 4
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"

VORN_SHOTS="$work/shots" VORN_FIXEDDT=0.025 VORN_SIMSTEPS=8 VORN_NO_ENEMIES=1 VORN_QUIT_AFTER="$id" \
  timeout 150 "$exe" --pipeline classic --state "stage:$id:max" >"$work/out.txt" 2>"$work/err.txt"
code=$?
# A chapter result asks for the story screen next; a build without one ends there, saying so.
if [ "$result" -eq 4 ] && grep -qF "state 'story:" "$work/err.txt"; then
  [ "$code" -le 1 ] || fail "exit code $code"
else
  [ "$code" -eq 0 ] || fail "exit code $code, not 0"
fi
expect_line "[info ] stage $id loaded:"

for ((k = 0; k < checkpoints; ++k)); do expect_line "[info ] stage $id: checkpoint $k ("; done
expect_line "[info ] stage $id: end ("
expect_line "[info ] stage $id: finished, result $result -> flow::afterStage"
expect_line "[info ] flow: $id ended with result $result"
for line in "$@"; do grep -qF -- "$line" "$work/out.txt" "$work/err.txt" || fail "no line \"$line\""; done
! grep -qF "fatal:" "$work/err.txt" || fail "an error escaped"
! grep -qF "stage script '" "$work/err.txt" || fail "the stage's script is unknown"
shots=("000_${id}_intro")
n=1
for ((k = 0; k < checkpoints; ++k)); do
  [ "$k" -eq "$unshot" ] && continue
  shots+=("$(printf '%03d' $n)_${id}_ck$k")
  n=$((n + 1))
done
shots+=("$(printf '%03d' $n)_${id}_end")
for shot in "${shots[@]}"; do
  [ -s "$work/shots/$shot.png" ] || fail "no screenshot $shot.png (have: $(ls "$work/shots" | tr '\n' ' '))"
done
[ -z "${VORN_KEEP_SHOTS:-}" ] || cp -r "$work/shots" "$VORN_KEEP_SHOTS/$id"
echo "ok: $id"
