#!/usr/bin/env bash
# Walks the real game's menu with a VORN_FRONTEND_SCRIPT through every page, at a fixed
# time step: title, main, game type, players, options hub, game options (one more life),
# video options, display mode, graphics values, music volume (off and on again), controls
# player, controls list, key capture (Q for player 1's punch, which player 2's super blow
# held), then a one-player game: player 1 punches to take max, and stage1 starts.
#   menu_walk.sh walk <exe>          the walk, and checks of the log, settings.json and input.json
#   menu_walk.sh shots <exe> <dir>   the same, with a screenshot of every page into <dir>
set -uo pipefail
mode="$1"
exe="$2"
shots="${3:-}"
. "$(dirname "${BASH_SOURCE[0]}")/../support/exe_run.sh"

script="wait:30,any,wait:30,enter,wait:30,enter,wait:30,esc,esc"
script+=",down,down,enter,wait:30"                         # the options hub
script+=",enter,wait:30,down,enter,wait:10,esc"             # game options: one more life
script+=",down,enter,wait:30,enter,wait:30,esc"             # video options, the display-mode spinner
script+=",up,up,wait:5,enter,wait:30,esc,esc"              # the last graphics row's values
script+=",down,down,enter,wait:30,enter,wait:5,enter,wait:5,esc" # music volume 10 -> 0 -> 1
script+=",down,down,down,enter,wait:30,enter,wait:30"       # controls: player 1's list
script+=",down,down,down,down,down,enter,wait:30,key:Q:3,wait:30" # punch takes Q
script+=",esc,wait:5,esc,wait:5,esc,wait:5,enter,enter,enter"     # back to the main page, a new game
script+=",wait:10,pp0"                                            # player 1 takes max

printf '{"renderPipeline": "classic", "fullscreen": false, "windowWidth": 640, "windowHeight": 480, "lives": 3, "musicVolume": 10}' \
  >"$work/settings.json"
run() {
  VORN_FRAME_DT=0.0166667 VORN_LOG_FRAME=1 VORN_QUIT_ON=stage VORN_FRONTEND_SCRIPT="$script" \
    "$exe" --settings "$work/settings.json" --pipeline classic --state menu "$@" >"$work/out.txt" 2>&1
}

if [ "$mode" = shots ]; then
  [ -n "$shots" ] || { echo "usage: menu_walk.sh shots <exe> <dir>" >&2; exit 2; }
  run --screenshot "$work/none.png" 4000
  # The frame each page first took input, and a picture 20 frames later.
  frames=$(sed -n 's/.*menu: page \([0-9]*\) takes input #f\([0-9]*\).*/\2/p' "$work/out.txt" | awk '{print $1 + 20}' | paste -sd,)
  pages=$(sed -n 's/.*menu: page \([0-9]*\) takes input #f\([0-9]*\).*/\1/p' "$work/out.txt" | paste -sd' ')
  printf '{"renderPipeline": "classic", "fullscreen": false, "windowWidth": 640, "windowHeight": 480, "lives": 3, "musicVolume": 10}' \
    >"$work/settings.json"
  rm -f "$work/input.json"
  run --screenshot "$work/page.png" "$frames,4000"
  mkdir -p "$shots"
  i=0
  for f in ${frames//,/ }; do
    p=$(echo "$pages" | cut -d' ' -f$((i + 1)))
    cp "$work/page_$f.png" "$shots/$(printf '%02d' $i)_page$p.png" 2>/dev/null
    i=$((i + 1))
  done
  echo "ok: pages $pages in $shots"
  exit 0
fi

run --screenshot "$work/none.png" 4000
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
for page in 0 1 2 4 6 10 12 14 16 13 7 8 11; do
  grep -qF "menu: page $page takes input" "$work/out.txt" || fail "page $page never took input"
done
expect_line "menu: player 1 controls"
expect_line "menu: player 1 punch: press a key"
expect_line "menu: player 2 superblow: none (its key taken)"
expect_line "menu: player 1 punch: key Q"
expect_line "flow: new game (1 players) at stage1"
expect_line "state -> stage"
grep -qE '"lives": 4' "$work/settings.json" || fail "settings.json does not hold 4 lives: $(cat "$work/settings.json")"
grep -qE '"musicVolume": 1[,}]' "$work/settings.json" || fail "settings.json does not hold music volume 1"
python3 - "$work/input.json" <<'EOF' || fail "input.json: $(cat "$work/input.json")"
import json, sys
players = json.load(open(sys.argv[1]))["players"]
assert players[0]["keyboard"]["punch"] == "Q", players[0]["keyboard"]
assert players[1]["keyboard"]["superBlow"] is None, players[1]["keyboard"]
EOF
echo "ok: walk"
