#!/usr/bin/env bash
# Frames of the fight on stage1 (autoplay, fixed seed and step, small window) in both
# pipelines, each taken twice, with and without the thing looked at: what differs between the
# two is that thing. The modern frame's clock takes the stage's step (on its own it follows
# the wall clock, up to 0.1 s a frame, and the blood splash's 18 frames would be over in three).
#   run_fight_frames.sh blood <exe> [shot folder]
#       three frames after the modern pipeline has turned a blow's spurt into a burst (frame
#       587 or 588, the first ones drawn): the blood, without which is the modern setting
#       "blood" off and the classic violence 0. The modern spray lies where the classic blood
#       particles fly and is a small spray: not the ball the size of a head that the sample
#       splash once drew over the struck fighter's head.
#   run_fight_frames.sh corpses <exe> [shot folder]
#       frame 1600: the first checkpoint's first two enemies lie kept as corpses by the step
#       where they fell, the third is dying beside them. The classic pipeline draws no
#       corpses, but it draws the dying body, fading: its shirt's green pixels must lie where
#       the modern frame has a body on the ground, found as what changes when the bodies on
#       the ground are drawn black (VORN_CORPSE_SHADE 0, against 1). How the kept bodies lie
#       (their legs along the ground) is held by the stage test of the kept bodies.
#       Frame 1800: the hero walks on to the second checkpoint and the camera follows him
#       past the three bodies. They fell away from his blows, on their backs before the step:
#       the step's lit top between them and the hero, as the classic frame shows it, is not
#       hidden behind their dark legs (bodies that fell towards him heaped up at his feet and
#       their legs stood over the step's edge).
set -uo pipefail
mode="$1"
exe="$2"
shots="${3:-}"
support="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)"
. "$support/exe_run.sh"
export VORN_AUTOPLAY=1 VORN_SEED=3 VORN_FIXEDDT=0.0125 VORN_FRAME_DT=0.0166667 VORN_PIPELINE_DT=0.0166667
mkdir -p "$APPDATA/TheVornRemastered"

# shot <name> <pipeline> <frame> <more settings, each after a comma> [VAR=value...]: the
# screenshot of that frame as $work/<name>.png, the run's output as $work/<name>.txt.
shot() {
  local name="$1" pipeline="$2" frame="$3" more="$4"
  shift 4
  echo "{\"windowWidth\": 320, \"windowHeight\": 240$more}" >"$APPDATA/TheVornRemastered/settings.json"
  env "$@" timeout "$modern_bound" "$exe" --state stage:stage1 --pipeline "$pipeline" --windowed \
    --screenshot "$work/$name.png" "$frame" >"$work/out.txt" 2>&1 || fail "$name: the run failed"
  [ -s "$work/$name.png" ] || fail "$name: no screenshot"
  cp "$work/out.txt" "$work/$name.txt"
}

case "$mode" in
  blood)
    export VORN_DRAW_BEFORE_SHOT=4
    frame=590
    shot modern modern $frame ""
    grep -qF "modern: blood splash atlas: " "$work/modern.txt" || fail "the splash atlas was not read"
    grep -qF "[debug] modern: blood burst, " "$work/modern.txt" || fail "no blood burst before frame $frame"
    shot modern_dry modern $frame ', "extra": {"modern": {"blood": false}}'
    shot classic classic $frame ""
    shot classic_dry classic $frame ', "violence": 0'
    read -r mn mx0 my0 mx1 my1 mcx mcy <<<"$(python3 "$support/png_changes.py" changed "$work/modern.png" \
      "$work/modern_dry.png")"
    read -r cn cx0 cy0 cx1 cy1 ccx ccy <<<"$(python3 "$support/png_changes.py" changed "$work/classic.png" \
      "$work/classic_dry.png")"
    echo "modern blood: $mn pixels in ${mx0:-},${my0:-}..${mx1:-},${my1:-} about ${mcx:-},${mcy:-}"
    echo "classic blood: $cn pixels in ${cx0:-},${cy0:-}..${cx1:-},${cy1:-} about ${ccx:-},${ccy:-}"
    [ "$cn" -ge 3 ] || fail "the classic frame shows no blood"
    [ "$mn" -ge 8 ] || fail "the modern frame shows no blood"
    # A head is some 12 pixels across here: a ball of blood over it covers well over a hundred.
    [ "$mn" -le 60 ] || fail "the modern blood covers $mn pixels: no small spray"
    dx=$((mcx - ccx)) dy=$((mcy - ccy))
    [ $((dx * dx + dy * dy)) -le 36 ] || fail "the modern blood is centred $dx,$dy pixels off the classic blood"
    [ "$mx0" -ge $((cx0 - 8)) ] && [ "$mx1" -le $((cx1 + 8)) ] && [ "$my0" -ge $((cy0 - 8)) ] \
      && [ "$my1" -le $((cy1 + 8)) ] || fail "the modern blood reaches beyond the classic blood's place"
    echo "ok: the blood lies where the classic blood flies, a small spray"
    ;;
  corpses)
    export VORN_DRAW_BEFORE_SHOT=2
    frame=1600 later=1800
    shot modern modern $frame "" VORN_CORPSE_SHADE=1
    grep -qF "corpse kept: 2 on the ground" "$work/modern.txt" || fail "two bodies were not kept by frame $frame"
    grep -qF "corpse kept: 3 on the ground" "$work/modern.txt" && fail "the third body was kept before frame $frame"
    shot modern_black modern $frame "" VORN_CORPSE_SHADE=0
    shot classic classic "$frame,$later" ""
    mv "$work/classic.png" "$work/classic_$later.png"
    mv "$work/classic_$frame.png" "$work/classic.png"
    shot modern_later modern $later ""
    grep -qF "corpse kept: 3 on the ground" "$work/modern_later.txt" || fail "the third body was not kept by frame $later"
    read -r bn bx0 by0 bx1 by1 _ <<<"$(python3 "$support/png_changes.py" changed "$work/modern.png" \
      "$work/modern_black.png")"
    echo "modern bodies on the ground: $bn pixels in ${bx0:-},${by0:-}..${bx1:-},${by1:-}"
    [ "$bn" -ge 150 ] || fail "the modern frame shows no bodies on the ground"
    # Below the row of the hero's knees: the dying body's shirt, the only green there.
    read -r green close _ <<<"$(python3 "$support/png_changes.py" near "$work/modern.png" "$work/modern_black.png" \
      "$work/classic.png" 0,140,320,240)"
    echo "classic dying body: $green green pixels, $close of them by a modern body on the ground"
    [ "$green" -ge 15 ] || fail "the classic frame shows no dying body"
    [ $((close * 10)) -ge $((green * 9)) ] || fail "the modern bodies do not lie where the classic body lies"
    # The lower part of the frame, below the hero's knees: what the classic frame shows lit
    # there is the step's top; the kept bodies in front of it may cover a little of it.
    read -r lit hidden _ <<<"$(python3 "$support/png_changes.py" darkened "$work/modern_later.png" \
      "$work/classic_$later.png" 0,132,320,240)"
    echo "frame $later: $lit pixels of the step's lit top in the classic frame, ${hidden:-0} of them dark in the modern one"
    [ "$lit" -ge 800 ] || fail "the classic frame $later shows no step before the hero"
    [ $((${hidden:-0} * 10)) -le "$lit" ] || fail "the kept bodies hide the step before the hero behind their legs"
    echo "ok: the modern bodies lie where the classic one lies, and away from the hero's way"
    ;;
  *) fail "no mode $mode" ;;
esac
[ -z "$shots" ] || { cp "$work/modern.png" "$shots/${mode}_modern.png"; cp "$work/classic.png" "$shots/${mode}_classic.png"; }
