#!/usr/bin/env bash
# The first stage as a player sees its signs, with the real executable, headless, in the
# classic pipeline at a fixed step:
#   run_signs.sh go <exe> <picture_probe>     the bot plays the first fight: the GO shows at
#                                             the start, not while the enemies stand, and again
#                                             once they are down, until the next checkpoint,
#                                             whose fight it then leaves alone
#   run_signs.sh menu <exe> <picture_probe>   the exit menu stands on a dark panel, and no GO
#                                             is drawn over it
#   run_signs.sh back <exe>                   a hero who walks back stops a metre behind the
#                                             start, the camera over the floor behind him
#   run_signs.sh stay <exe>                   a hero who stays at the start while the first
#                                             checkpoint forks to the second on its timer: the
#                                             camera stays well behind him
set -uo pipefail
what="$1" exe="$2" probe="${3:-}"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"
printf '{"renderPipeline": "classic", "fullscreen": false, "windowWidth": 320, "windowHeight": 240}' >"$work/settings.json"
# One seed for every run: the fight is the same each time, and the two runs of the menu's
# pictures differ by the menu alone.
export VORN_SEED=3
run() { # <screenshot frames> ; the environment as given
  timeout 300 "$exe" --settings "$work/settings.json" --pipeline classic --state stage:stage1:max \
    --screenshot "$work/s.png" "$1" >"$work/out.txt" 2>&1
  local code=$?
  [ "$code" -eq 0 ] || fail "exit code $code, not 0"
  ! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
}
frameOf() { sed -n "s/.*$1.*#f\([0-9]*\).*/\1/p" "$work/out.txt" | head -1; }
# share := the share of the GO's yellow in the band at the top of the screen where the GO
# stands, in the screenshot of frame $1 (a picture that cannot be read fails the check).
goShare() {
  share=$("$probe" "$work/s_$1.png" 256 54 384 134 255 210 40 60 | sed -n 's/.* near \([0-9.]*\).*/\1/p')
  [ -n "$share" ] || fail "no picture of frame $1"
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

case "$what" in
  go)
    frames=$(seq -s, 100 50 1900)
    VORN_AUTOPLAY=1 VORN_FRAME_DT=0.0166667 VORN_LOG_FRAME=1 run "$frames,1950"
    play=$(frameOf "stage stage1: start -> game")
    cleared=$(frameOf "stage stage1: checkpoint 0 cleared")
    exit=$(frameOf "stage stage1: checkpoint 0 exit to 1")
    [ -n "$play" ] && [ -n "$cleared" ] && [ -n "$exit" ] || fail "no start, clearing or exit of checkpoint 0"
    # The GO of the checkpoint's start shows for its five seconds, from the load on.
    goShare 200
    above "$share" 0.05 || fail "no GO at the start (frame 200: $share)"
    # In the fight, from two seconds after play began to a second before the clearing: no GO.
    fight=0
    for f in $(seq 100 50 1900); do
      [ "$f" -gt $((play + 120)) ] && [ "$f" -lt $((cleared - 60)) ] || continue
      goShare "$f"
      above "$share" 0.01 && fail "a GO in the fight (frame $f: $share; play at $play, cleared at $cleared)"
      fight=$((fight + 1))
    done
    [ "$fight" -ge 5 ] || fail "too few pictures of the fight ($fight)"
    # From the clearing to the next checkpoint: GO.
    after=0
    for f in $(seq 100 50 1900); do
      [ "$f" -gt $((cleared + 30)) ] && [ "$f" -lt "$exit" ] || continue
      goShare "$f"
      above "$share" 0.05 || fail "no GO after the clearing (frame $f: $share)"
      after=$((after + 1))
    done
    [ "$after" -ge 2 ] || fail "too few pictures between the clearing and the exit ($after)"
    # In the next checkpoint's fight the GO that brought the heroes there is not shown again.
    next=0
    for f in $(seq 100 50 1900); do
      [ "$f" -gt $((exit + 60)) ] && [ "$f" -lt $((exit + 400)) ] || continue
      goShare "$f"
      above "$share" 0.01 && fail "a GO in the next checkpoint's fight (frame $f: $share; exit at $exit)"
      next=$((next + 1))
    done
    [ "$next" -ge 4 ] || fail "too few pictures of the next checkpoint's fight ($next)"
    ;;
  menu)
    # No enemies: the GO blinks until the next checkpoint. The same moment without the menu,
    # then with it open (it opens in the first step of play, 4 s in).
    VORN_NO_ENEMIES=1 VORN_EXITMENU=60,90 VORN_FRAME_DT=0.0166667 run "400,420"
    goShare 400
    above "$share" 0.05 || fail "no GO without the menu ($share)"
    mv "$work/s_400.png" "$work/s_closed.png"
    VORN_NO_ENEMIES=1 VORN_EXITMENU=3,30 VORN_FRAME_DT=0.0166667 run "400,420"
    expect_line "[info ] debug: exit menu opened t="
    goShare 400
    above "$share" 0.01 && fail "the GO is drawn over the exit menu ($share)"
    # The panel behind the lines: between the title and the first line, left of the words and
    # under the last line the scene is much darker than without the menu.
    mean() { "$probe" "$1" $2 | awk '{ print ($2 + $3 + $4) / 3 }'; }
    for box in "260 128 440 160" "236 100 252 240" "240 243 440 252"; do
      open=$(mean "$work/s_400.png" "$box") closed=$(mean "$work/s_closed.png" "$box")
      above "$(awk -v o="$open" -v c="$closed" 'BEGIN { print c * 0.65 - o }')" 0 ||
        fail "no dark panel at $box (open $open, closed $closed)"
    done
    ;;
  back)
    # The hero walks back towards the camera for six seconds: the wall a metre behind the start
    # holds him, and the camera stays over the floor (which ends six metres behind the start).
    VORN_NO_ENEMIES=1 VORN_CAMLOG=1 VORN_KEYS="280:Down:360" VORN_FRAME_DT=0.0166667 run 700
    lines=$(grep -c "debug: camera (" "$work/out.txt")
    [ "$lines" -ge 5 ] || fail "too few camera lines ($lines)"
    grep "debug: camera (" "$work/out.txt" | sed 's/.*camera (\([-0-9.]*\),[-0-9.]*,\([-0-9.]*\)) .* hero (\([-0-9.]*\),\([-0-9.]*\)).*/\2 \4/' |
      while read -r eyeZ heroZ; do
        above "$heroZ" -1.4 || { echo "hero at z $heroZ"; exit 1; }
        above "$eyeZ" -10.5 || { echo "camera at z $eyeZ"; exit 1; }
      done || fail "the hero or the camera went behind the start: $(grep "debug: camera (" "$work/out.txt" | tail -3)"
    ;;
  stay)
    VORN_NO_ENEMIES=1 VORN_CAMLOG=1 VORN_LOG_FRAME=1 VORN_FRAME_DT=0.0166667 run 1300
    exit=$(frameOf "stage stage1: checkpoint 0 exit to 1")
    done=$(frameOf "stage stage1: finished")
    [ -n "$exit" ] && [ -n "$done" ] || fail "checkpoint 0 did not fork to 1 by itself, or the stage did not end"
    # The camera's lines of the stage (the flow goes on to the next one), "eye z, hero z, frame".
    sed -n 's/.*debug: camera ([-0-9.]*,[-0-9.]*,\([-0-9.]*\)) .* hero ([-0-9.]*,\([-0-9.]*\)).*#f\([0-9]*\).*/\1 \2 \3/p' \
      "$work/out.txt" | awk -v d="$done" '$3 < d' >"$work/camera.txt"
    after=$(awk -v e="$exit" '$3 > e' "$work/camera.txt" | wc -l)
    [ "$after" -ge 4 ] || fail "too few camera lines after the fork ($after)"
    close=$(awk '$2 - $1 <= 6' "$work/camera.txt")
    [ -z "$close" ] || fail "the camera came close to the hero or in front of him (eye z, hero z, frame; the fork at $exit): $close"
    ;;
  *)
    echo "usage: run_signs.sh go|menu <exe> <picture_probe> | back|stay <exe>" >&2
    exit 2
    ;;
esac
echo "ok: stage1 $what"
