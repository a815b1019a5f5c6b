#!/usr/bin/env bash
# The hero selection of the real game shows the choice: player 1 punches to take max, and in
# the three quarters of a second before the stage loads his figure throws its fist up beside
# its head, where nothing moved while he pointed at it. The classic pipeline draws it in a
# 640x360 window at a fixed step; only the pictures around the choice are drawn.
#   run_hero_choice.sh <exe>
set -uo pipefail
exe="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../support/exe_run.sh"
mkdir -p "$APPDATA/TheVornRemastered"
echo '{"windowWidth": 640, "windowHeight": 360}' >"$APPDATA/TheVornRemastered/settings.json"
# The menu's warming takes more frames on a busy machine: pictures every second frame over a
# stretch wide enough for the choice to fall in it.
frames=$(seq -s, 300 2 600)
VORN_SEED=3 VORN_FRAME_DT=0.0166667 VORN_LOG_FRAME=1 VORN_QUIT_ON=stage VORN_DRAW_BEFORE_SHOT=1 \
  VORN_FRONTEND_SCRIPT="wait:30,any,wait:30,enter,wait:30,enter,wait:30,enter,wait:30,pp0" \
  timeout 300 "$exe" --state menu --pipeline classic --windowed --screenshot "$work/s.png" "$frames" \
  >"$work/out.txt" 2>&1
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
chosen=$(sed -n 's/.*menu: player 1 takes max #f\([0-9]*\).*/\1/p' "$work/out.txt" | head -1)
[ -n "$chosen" ] || fail "player 1 did not take max"
expect_line "state -> stage"
# The last picture before the punch, and one near the end of the selection's last page.
even() { echo $(($1 / 2 * 2)); }
before="$work/s_$(even $((chosen - 2))).png" after="$work/s_$(even $((chosen + 40))).png"
[ -s "$before" ] && [ -s "$after" ] || fail "the choice at frame $chosen falls outside the pictures"
# Beside max's head on the screen's left (virtual 87..107 x 120..200 of the 640 x 480 layout,
# the window's 4:3 middle): his raised fist.
read -r moved <<<"$(python3 "$here/../support/png_regions.py" "$before" "$after" 145,90,160,150)" ||
  fail "the pictures could not be compared"
echo "choice: $moved pixels beside max's head changed between frame $((chosen - 2)) and $((chosen + 40))"
[ "$moved" -ge 200 ] || fail "the chosen hero's figure shows no sign of the choice"
echo "ok: the choice shows"
