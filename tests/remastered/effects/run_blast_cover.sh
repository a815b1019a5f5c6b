#!/usr/bin/env bash
# An explosion in the modern pipeline against the classic one: stage6b from its boss checkpoint
# (VORN_CHECKPOINT=3) on autoplay with a fixed seed and step, where the boss's missiles blow up
# near the hero some 0.3 s before frame 1000. Both pipelines take that frame in a small window,
# and frame 700 of the same street before the blast; the modern one draws only the 24 frames
# before each (from just before the blast, long enough for the lamp's shadow to fade in), on a
# clock that runs with the game's. The modern explosion must cover about what the classic one
# does, with the floor under it lit and nothing of it standing over the sky (no ring of the
# blast's warp, no dome), and the modern walls must show their brick where the classic ones do.
#   run_blast_cover.sh <exe> <blast_cover_check>
set -uo pipefail
exe="$1"
check="$2"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"
export VORN_AUTOPLAY=1 VORN_SEED=3 VORN_FIXEDDT=0.0125 VORN_FRAME_DT=0.0166667 VORN_PIPELINE_DT=0.0166667
export VORN_CHECKPOINT=3 VORN_DRAW_BEFORE_SHOT=24
mkdir -p "$APPDATA/TheVornRemastered"
echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
for pipeline in classic modern; do
  timeout "$modern_bound" "$exe" --state stage:stage6b --pipeline $pipeline --windowed \
    --screenshot "$work/$pipeline.png" 700,1000 >"$work/out.txt" 2>&1 || fail "the $pipeline run failed"
  expect_line "explosion at (1.93,0.71,5.85): ground 0.00 (the highest floor there)"
done
expect_line "modern: explosion at (1.93,0.71,5.85)"
"$check" "$work/modern.png" "$work/classic.png" "$work/modern_700.png" "$work/classic_700.png" >"$work/check.txt" 2>&1
result=$?
cat "$work/check.txt"
[ "$result" -eq 0 ] || fail "the modern explosion or the street does not show what the classic one does"
echo "ok: the modern explosion covers what the classic one does, the sky stays clear and the walls show"
