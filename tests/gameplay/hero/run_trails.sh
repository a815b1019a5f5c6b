#!/usr/bin/env bash
# A fight on stage1 (autoplay, fixed seed and step, small window) in each pipeline: the hero's
# first combo end starts its blow trail on the left foot, and the trail really shows (the
# stage's sprite frames give it its ribbon; without them it never turns on). The modern
# frame's clock takes the stage's step too: on its own it follows the wall clock (up to 0.1 s
# a frame), so at a few frames a second a trail's points would age out within a few frames.
#   run_trails.sh <exe> <classic|modern> [shot folder]
set -uo pipefail
exe="$1"
pipeline="$2"
shots="${3:-}"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"
export VORN_AUTOPLAY=1 VORN_SEED=3 VORN_FIXEDDT=0.0166667 VORN_SIMSTEPS=1 VORN_PIPELINE_DT=0.0166667
mkdir -p "$APPDATA/TheVornRemastered"
echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
timeout "$modern_bound" "$exe" --state stage:stage1:max --pipeline "$pipeline" --windowed --screenshot "$work/trail.png" 416 \
  >"$work/out.txt" 2>&1 || fail "$pipeline: the run failed"
expect_line "[debug] hero max trails (combo 0): BIP01 L FOOT t=6.83"
expect_line "[debug] hero max trails on t=6.83"
[ "$pipeline" != modern ] || expect_line "modern: special move trail: 1 ribbon(s)"
[ -s "$work/trail.png" ] || fail "$pipeline: no screenshot"
[ -z "$shots" ] || cp "$work/trail.png" "$shots/trail_$pipeline.png"
echo "ok: $pipeline trail"
