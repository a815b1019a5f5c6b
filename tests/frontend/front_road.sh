#!/usr/bin/env bash
# The front road of a fresh start in the real game, at a fixed time step: the intro (its
# clips while the menu's stage backdrop is prepared), the menu's title, main page, game type
# and players, the hero selection staged in the first stage (a review picture of it as it
# takes input), where player 1 points at Alfred, wears his second skin and punches to choose
# him, then the start and the first stage with that hero and skin. The classic pipeline
# draws it, so that the pictures show the scene.
#   front_road.sh <exe> [<dir>]   the run and the checks of its log; pictures kept in <dir>
set -uo pipefail
exe="$1"
keep="${2:-}"
. "$(dirname "${BASH_SOURCE[0]}")/../support/exe_run.sh"

# The selection's keys are player 1's own keys on the keyboard (Right, Up, Left Ctrl for
# punch), pressed through the input layer as scripted keys.
script="wait:10,any,wait:10,enter,wait:10,enter,wait:10,enter,wait:20"
script+=",key:Right:2,wait:10,key:Up:2,wait:10,key:Left Ctrl:3,wait:20"

VORN_FRAME_DT=0.05 VORN_LOG_FRAME=1 VORN_SHOTS="$work/shots" VORN_FRONTEND_SCRIPT="$script" \
  "$exe" --pipeline classic --screenshot "$work/last.png" "${FRONT_ROAD_FRAMES:-450}" >"$work/out.txt" 2>&1
code=$?
[ -z "$keep" ] || { mkdir -p "$keep" && cp -r "$work/shots/." "$work/last.png" "$keep/" 2>/dev/null; }
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
expect_line "settings: the first run"
expect_line "intro: clip 1 clip1"
expect_line "menu: its stage backdrop stage1 made while the intro plays"
expect_line "state -> menu"
expect_line "menu: the hero selection in stage1 at (0.00, 0.00, 14.00), yaw 0"
expect_line "; made while the intro played)"
expect_line "menu: the hero selection opened (4 heroes)"
expect_line "menu: player 1 takes alfred"
expect_line "flow: new game (1 players) at stage1"
expect_line "state -> stage"
shot=$(ls "$work/shots/"*_menu_page03.png 2>/dev/null | head -1)
[ -s "$shot" ] || fail "no picture of the hero selection"
ls "$work/shots/"*stage1_intro*.png >/dev/null 2>&1 || fail "the first stage did not run its first seconds"
expect_line "stage stage1: player 1 enters as alfred in alfred2.bmp"
echo "ok: front road"
