#!/usr/bin/env bash
# The players page's drum in the real game, headless, classic pipeline, at a fixed step: the
# entry drawn above the front one is the one before it and the entry below the one after, so
# that Down brings up what was drawn below and Up what was drawn above. A scripted menu run
# reaches the page, rests on 1 PLAYER, presses Down (2 PLAYERS), then Up twice (BACK, the
# last entry, before the first); a picture of each rest is read along the drum's bands.
#   run_players_drum.sh <exe> <picture_probe>
set -uo pipefail
exe="$1" probe="$2"
. "$(dirname "${BASH_SOURCE[0]}")/../support/exe_run.sh"
printf '{"renderPipeline": "classic", "fullscreen": false, "windowWidth": 640, "windowHeight": 480}' >"$work/settings.json"
# A fixed seed: the stage behind the menu is the same in every run.
VORN_SEED=3 VORN_FRAME_DT=0.0166667 VORN_LOG_FRAME=1 \
  VORN_FRONTEND_SCRIPT="wait:30,any,wait:30,enter,wait:30,enter,wait:60,down,wait:60,up,up,wait:60" \
  timeout 200 "$exe" --settings "$work/settings.json" --pipeline classic --state menu \
  --screenshot "$work/s.png" "$(seq -s, 220 560)" >"$work/out.txt" 2>&1
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
page=$(sed -n 's/.*menu: page 4 takes input #f\([0-9]*\).*/\1/p' "$work/out.txt" | head -1)
[ -n "$page" ] || fail "the players page never took input"
[ "$page" -ge 171 ] && [ "$page" -le 400 ] || fail "the players page took input at frame $page, outside the pictures"
# The share of the labels' yellow in a box (x0 y0 x1 y1 of the 640 x 480 screen) of the picture
# of frame $1; a picture that cannot be read fails the check.
label() {
  local share
  share=$("$probe" "$work/s_$1.png" $2 240 210 140 50 | sed -n 's/.* near \([0-9.]*\).*/\1/p')
  [ -n "$share" ] || fail "no picture of frame $1"
  echo "$share"
}
# The side above the front one is a band 236-256 high, the front one 262-312. A label starts
# further left the longer it is: "1 PLAYER" from about x 215, the plural ones from about 200
# (190 on the side above), BACK further in; so the strips 190-212 and 215-255 tell them apart.
check() { # <frame> <band: above|front> <strip: 190|215> <has: yes|no> <what>
  local box share
  case "$2:$3" in
    above:190) box="190 236 212 256" ;; above:215) box="215 236 255 256" ;;
    front:190) box="190 262 212 312" ;; front:215) box="215 262 255 312" ;;
  esac
  share=$(label "$1" "$box")
  if [ "$4" = yes ]; then
    awk -v s="$share" 'BEGIN { exit !(s > 0.02) }' || fail "$5 (frame $1, the $2 band from x $3: $share)"
  else
    awk -v s="$share" 'BEGIN { exit !(s < 0.005) }' || fail "$5 (frame $1, the $2 band from x $3: $share)"
  fi
}
# At rest on 1 PLAYER (Down comes 60 frames after the page takes input, Up twice 60 after it).
first=$((page + 49)) second=$((page + 89)) third=$((page + 159))
check "$first" front 215 yes "1 PLAYER is not at the front"
check "$first" front 190 no "a longer label than 1 PLAYER at the front"
check "$first" above 190 no "a plural entry above 1 PLAYER: the drum shows the next entry above"
check "$first" above 215 no "a label as long as 1 PLAYER above it, not BACK"
# Down: 2 PLAYERS at the front, 1 PLAYER above it.
check "$second" front 190 yes "Down did not bring 2 PLAYERS to the front"
check "$second" above 215 yes "1 PLAYER is not above 2 PLAYERS"
check "$second" above 190 no "a plural entry above 2 PLAYERS"
# Up twice: BACK at the front, 4 PLAYERS above it.
check "$third" front 190 no "Up twice did not bring BACK to the front"
check "$third" front 215 no "Up twice did not bring BACK to the front"
check "$third" above 190 yes "4 PLAYERS is not above BACK"
echo "ok: the drum's page at frame $page, its rests at $first, $second and $third"
