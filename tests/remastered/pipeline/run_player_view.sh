#!/usr/bin/env bash
# What a player sees of stage1 in the modern pipeline, against the classic pipeline at the same
# frames: the bots play it from a fixed seed at a fixed step, so that both pipelines run the same
# game, in a 640x360 window.
#   run_player_view.sh view <exe>   frame 450 (the hero from behind in the first fight): his
#                                   shirt's outline, the HUD's name and portrait, the guide
#                                   arrow on the floor (glowing, and in its own yellow with its
#                                   glow off) and the sky over the alley clear of the fan
#                                   lamp's light; frame 600: the exit menu's words on a dark
#                                   panel
#   run_player_view.sh blur <exe>   the hero's kick in the first fight blurred, against the same
#                                   frames with the motion blur off
#   run_player_view.sh letters <exe>  frame 130: the stage card's label under the name reads,
#                                   clear of its tick; frame 450: the HUD's name and lives stand
#                                   out as much as the classic ones
#   run_player_view.sh mapletters <exe>  the story map after chapter 1 (story:1, frame 2888):
#                                   its score line and its key prompt as large and bright as the
#                                   classic screen's
set -uo pipefail
mode="$1"
exe="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../../support/exe_run.sh"
mkdir -p "$APPDATA/TheVornRemastered"
echo '{"windowWidth": 640, "windowHeight": 360}' >"$APPDATA/TheVornRemastered/settings.json"
export VORN_AUTOPLAY=1 VORN_SEED=3 VORN_FIXEDDT=0.0125 VORN_FRAME_DT=0.0166667 VORN_PIPELINE_DT=0.0166667

# play <pipeline> <name> <frames> [env...]: one run of stage1, its log in name.txt; STATE names
# another start state.
play() {
  local pipeline="$1" name="$2" frames="$3"
  shift 3
  env "$@" timeout "$modern_bound" "$exe" --state "${STATE:-stage:stage1}" --pipeline "$pipeline" --windowed \
    --screenshot "$work/$name.png" "$frames" >"$work/$name.txt" 2>&1
  local code=$?
  cp "$work/$name.txt" "$work/out.txt"
  [ "$code" -eq 0 ] || fail "$name: exit code $code, not 0"
  ! grep -qF "fatal:" "$work/$name.txt" || fail "$name: an error escaped"
  ! grep -qF "GL error" "$work/$name.txt" || fail "$name: a GL error"
}
check() {
  python3 "$here/player_view_check.py" "$@" >"$work/check.txt" 2>&1
  local code=$?
  cat "$work/check.txt"
  [ "$code" -eq 0 ] || fail "$(tail -n 1 "$work/check.txt")"
}

case "$mode" in
  view)
    # Only the frames before each screenshot are drawn; the exit menu opens at 6.5 s of the stage
    # (frame 520 at its 12.5 ms a frame).
    for pipeline in classic modern; do
      play "$pipeline" "$pipeline" 450,600 VORN_DRAW_BEFORE_SHOT=10 VORN_EXITMENU=6.5,100
      grep -qF "debug: exit menu opened t=6.5" "$work/$pipeline.txt" || fail "$pipeline: the exit menu did not open"
    done
    # The object-id view of frame 450 (it counts the frames it draws: every frame is drawn).
    play modern ids 451 VORN_MODERN_DEBUG=29 "VORN_IDS=450:$work/ids.json"
    [ -s "$work/ids.json" ] || fail "no object-id file"
    check shirt "$work/ids.json" "$work/modern_450.png" "$work/classic_450.png"
    check hud "$work/modern_450.png" "$work/classic_450.png"
    play modern plain 450 VORN_DRAW_BEFORE_SHOT=10 VORN_ARROW_GLOW=0
    check arrow "$work/modern_450.png" "$work/plain.png" "$work/classic_450.png"
    check cone "$work/modern_450.png" "$work/classic_450.png"
    check menu "$work/modern.png"
    echo "ok: the hero's shirt, the HUD, the guide arrow, the sky over the alley and the exit menu as the classic frames show them"
    ;;
  blur)
    frames=485,492
    play modern blurred "$frames" VORN_DRAW_BEFORE_SHOT=10 VORN_TRACE_MOTIONBLUR=1
    grep -qF "modern: motion blur on a powerful blow" "$work/blurred.txt" || fail "no blow was blurred"
    play modern sharp "$frames" VORN_DRAW_BEFORE_SHOT=10 VORN_NO_MOTIONBLUR=1
    ! grep -qF "modern: motion blur on a powerful blow" "$work/sharp.txt" || fail "a blow was blurred with the blur off"
    # Where the two differ is the blur: none before the kick, some in it.
    read -r before <<<"$(python3 "$here/../../support/png_regions.py" "$work/blurred_485.png" "$work/sharp_485.png" \
      0,0,640,360)" || fail "the pictures could not be compared"
    read -r during <<<"$(python3 "$here/../../support/png_regions.py" "$work/blurred.png" "$work/sharp.png" \
      0,0,640,360)" || fail "the pictures could not be compared"
    echo "blur: $before pixels differ before the kick, $during in it"
    [ "$during" -ge 150 ] || fail "the kick's blur shows on too few pixels ($during)"
    [ "$during" -ge $((4 * before + 100)) ] || fail "the blurred frames differ as much before the kick ($before)"
    echo "ok: the kick is blurred"
    ;;
  letters)
    # Only the two frames before each screenshot are drawn.
    for pipeline in classic modern; do
      play "$pipeline" "$pipeline" 130,450 VORN_DRAW_BEFORE_SHOT=2
    done
    check label "$work/modern_130.png"
    check letters "$work/modern.png" "$work/classic.png"
    echo "ok: the card's label and the HUD's letters read as the classic ones"
    ;;
  mapletters)
    for pipeline in classic modern; do
      STATE=story:1 play "$pipeline" "$pipeline" 2888 VORN_DRAW_BEFORE_SHOT=2
    done
    grep -qF "modern: story map, chapter 1 highlighted (points)" "$work/modern.txt" || fail "no story map drawn"
    check mapletters "$work/modern.png" "$work/classic.png"
    echo "ok: the story map's letters read as the classic screen's"
    ;;
  *)
    echo "usage: run_player_view.sh view|blur|letters|mapletters <exe>" >&2
    exit 2
    ;;
esac
