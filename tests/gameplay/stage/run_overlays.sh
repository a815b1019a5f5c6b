#!/usr/bin/env bash
# The first stage's overlays with the real executable, headless, at a fixed step: the pause
# key's exit menu, a second player dropping in on his keys and choosing a hero, and GAME
# OVER, each caught by an event screenshot; the intro title by the start's screenshot.
#   run_overlays.sh <exe> [shot folder to keep the pictures in]
set -uo pipefail
exe="$1"
keep="${2:-}"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"

run() {
  timeout 400 "$exe" --pipeline classic --state stage:stage1:max >"$work/out.txt" 2>"$work/err.txt"
  local code=$?
  [ "$code" -eq 0 ] || fail "exit code $code, not 0"
  ! grep -qF "fatal:" "$work/err.txt" || fail "an error escaped"
}
shot() { [ -s "$work/$1/$2.png" ] || fail "no screenshot $1/$2.png"; }

# The intro's title and the exit menu: Escape at frame 120 (in play) opens it.
VORN_NO_ENEMIES=1 VORN_SHOTS="$work/start" VORN_KEYS="120:Escape:2" VORN_SHOT_ON="exit menu" VORN_SHOT_AT="0.3" \
  VORN_SHOT_DIR="$work/menu" VORN_FIXEDDT=0.0125 VORN_SIMSTEPS=8 run
shot start 000_stage1_intro
shot menu shot_exit_menu_0300
expect_line "[info ] stage stage1: exit menu t="

# Player 2 presses punch (F) in play, steps to the next hero (W) and confirms it.
VORN_NO_ENEMIES=1 VORN_KEYS="100:F:3,112:W:2,124:F:3" VORN_SHOT_ON="player 2 continues" VORN_SHOT_AT="0.5" \
  VORN_SHOT_DIR="$work/drop" VORN_FIXEDDT=0.0125 VORN_SIMSTEPS=8 run
expect_line "[info ] player 2 drops in"
expect_line "[info ] player 2 continues as alfred (2 credits left)"
shot drop shot_player_2_continues_0500

# GAME OVER at 8 s: its title and, from 3.6 s on, the blinking prompt.
VORN_NO_ENEMIES=1 VORN_GAMEOVER_AT=8 VORN_SHOT_ON="GAME OVER" VORN_SHOT_AT="4" VORN_SHOT_DIR="$work/over" \
  VORN_FIXEDDT=0.0125 VORN_SIMSTEPS=8 run
expect_line "[info ] stage stage1: GAME OVER t="
shot over shot_GAME_OVER_4000

# One life: the idle hero falls to the enemies, the continue prompt counts down unanswered,
# and the game is over. A fixed seed: the fight, at a fixed step, is the same every run.
mkdir -p "$APPDATA/TheVornRemastered" && echo '{"lives": 1}' >"$APPDATA/TheVornRemastered/settings.json"
VORN_SEED=1 VORN_SHOT_ON="player 1 continue prompt" VORN_SHOT_AT="1.2,12" VORN_SHOT_DIR="$work/cont" VORN_FIXEDDT=0.0125 \
  VORN_SIMSTEPS=16 run
expect_line "[info ] hero max dies (no lives left)"
expect_line "[info ] stage stage1: GAME OVER t="
shot cont shot_player_1_continue_prompt_1200
shot cont shot_player_1_continue_prompt_12000

if [ -n "$keep" ]; then
  mkdir -p "$keep" && cp "$work"/start/*.png "$work"/menu/*.png "$work"/drop/*.png "$work"/over/*.png "$work"/cont/*.png "$keep"/
fi
echo "ok: stage1 overlays"
