#!/usr/bin/env bash
# The hero is lit in every checkpoint of stage1 in the modern pipeline: for each checkpoint the
# game starts there (VORN_CHECKPOINT) in a small window at a fixed step, and the same frame is
# taken in the modern pipeline, in its object-id view (to find the hero's pixels) and in the
# classic pipeline; the modern hero's mean brightness must come near the classic one's.
#   run_hero_lit.sh <exe> <hero_light_check>
set -uo pipefail
exe="$1"
check="$2"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"
export VORN_FRAME_DT=0.0166667 VORN_PIPELINE_DT=0.0166667 VORN_SEED=3
mkdir -p "$APPDATA/TheVornRemastered"
echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
frame=240
for checkpoint in 0 1; do
  export VORN_CHECKPOINT=$checkpoint
  "$exe" --state stage:stage1 --pipeline modern --windowed --screenshot "$work/modern$checkpoint.png" $frame \
    >"$work/out.txt" 2>&1 || fail "checkpoint $checkpoint: the modern run failed"
  VORN_MODERN_DEBUG=29 VORN_IDS="$frame:$work/ids$checkpoint.json" "$exe" --state stage:stage1 --pipeline modern \
    --windowed --screenshot "$work/idshot$checkpoint.png" $((frame + 1)) >"$work/out.txt" 2>&1 \
    || fail "checkpoint $checkpoint: the object-id run failed"
  "$exe" --state stage:stage1 --pipeline classic --windowed --screenshot "$work/classic$checkpoint.png" $frame \
    >"$work/out.txt" 2>&1 || fail "checkpoint $checkpoint: the classic run failed"
  "$check" "$work/ids$checkpoint.json" "$work/modern$checkpoint.png" "$work/classic$checkpoint.png" \
    >"$work/check.txt" 2>&1
  result=$?
  cat "$work/check.txt"
  [ "$result" -eq 0 ] || fail "checkpoint $checkpoint: the hero is darker in the modern frame than in the classic one"
done
echo "ok: the hero is lit in every checkpoint"
