#!/usr/bin/env bash
# The night stage's weather in the modern pipeline, on autoplay with a fixed seed and step:
#   run_weather.sh rain <exe>
#       frame 300 of stage2b in both pipelines in a 640x360 window (the modern one draws the 3
#       frames before it): the 2001 rain pours over the whole picture, and the modern one must
#       show its streaks too, at least two fifths as many streak pixels (thin bright upright
#       lines) below the HUD. The modern clock steps 2 s a frame: the stage's wetness, which
#       the rain's amount follows and which eases in over the first seconds of play, stands at
#       once where it is after them.
#   run_weather.sh fog <exe>
#       the same frame in the modern pipeline twice, with its fog banks and without, at the full
#       render size and without the automatic exposure, so that what differs is the fog alone
#       and its march (a quarter of the size) lies on a grid of 4 x 4 pixels of the picture.
#       Over the right wall, where the banks stand, the fog must come up smooth: its steps
#       between pixels in two cells of that grid no larger than those within one (a fog
#       brought up in square blocks jumps at every cell's edge and nowhere else).
set -uo pipefail
mode="$1"
exe="$2"
support="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)"
. "$support/exe_run.sh"
export VORN_AUTOPLAY=1 VORN_SEED=3 VORN_FIXEDDT=0.0125 VORN_FRAME_DT=0.0166667 VORN_DRAW_BEFORE_SHOT=3
frame=300

# shot <name> <pipeline> <width> <height> <more settings, each after a comma> [VAR=value...]
shot() {
  local name="$1" pipeline="$2" width="$3" height="$4" more="$5"
  shift 5
  mkdir -p "$APPDATA/TheVornRemastered"
  echo "{\"windowWidth\": $width, \"windowHeight\": $height$more}" >"$APPDATA/TheVornRemastered/settings.json"
  env "$@" timeout "$modern_bound" "$exe" --state stage:stage2b --pipeline "$pipeline" --windowed \
    --screenshot "$work/$name.png" $frame >"$work/out.txt" 2>&1 || fail "$name: the run failed"
  [ -s "$work/$name.png" ] || fail "$name: no screenshot"
  cp "$work/out.txt" "$work/$name.txt"
}

case "$mode" in
  rain)
    shot classic classic 640 360 ""
    shot modern modern 640 360 "" VORN_PIPELINE_DT=2
    grep -qF "modern: stage stage2b: rain of " "$work/modern.txt" || fail "the modern rain was not drawn"
    read -r cn _ <<<"$(python3 "$support/png_changes.py" streaks "$work/classic.png" 0,44,640,360)"
    read -r mn _ <<<"$(python3 "$support/png_changes.py" streaks "$work/modern.png" 0,44,640,360)"
    echo "rain streaks: $mn pixels in the modern frame, $cn in the classic one"
    [ "$cn" -ge 3000 ] || fail "the classic frame shows no rain"
    [ $((mn * 5)) -ge $((cn * 2)) ] || fail "the modern rain hardly shows where the classic rain pours"
    echo "ok: the modern rain shows as the classic rain does"
    ;;
  fog)
    export VORN_PIPELINE_DT=0.0166667
    shot fog modern 320 240 ', "extra": {"modern": {"renderScale": 1.0, "autoExposure": false}}'
    grep -qF "fog clouds on" "$work/fog.txt" || fail "the stage has no fog banks"
    shot clear modern 320 240 ', "extra": {"modern": {"renderScale": 1.0, "autoExposure": false, "fogClouds": false}}'
    read -r ratio pairs <<<"$(python3 "$support/png_changes.py" blocks "$work/fog.png" "$work/clear.png" 4 \
      240,40,320,120)"
    echo "fog banks over the right wall: steps across the march's cells $ratio times those within, over $pairs pairs"
    [ "${pairs:-0}" -ge 1500 ] || fail "no fog over the right wall"
    python3 -c "import sys; sys.exit(0 if float('$ratio') <= 1.3 else 1)" \
      || fail "the fog banks show the square blocks of their march"
    echo "ok: the fog banks come up smooth"
    ;;
  *) fail "no mode $mode" ;;
esac
