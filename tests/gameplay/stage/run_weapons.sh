#!/usr/bin/env bash
# Plays the generated first stage with every power-up and weapon kind laid beside the hero
# (VORN_LAY_ITEMS) and no enemies, the hero driven by scripted keys: it walks up to the
# weapons, takes the sword, throws it with the punch-kick chord, takes the bazooka and fires
# it. The missile's event takes two screenshots, which show it in flight.
#   run_weapons.sh <exe>
set -uo pipefail
exe="$1"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"

keys="340:Up:100,380:X:3,445:Left:30,740:Left Ctrl:4,860:Left Ctrl:2,863:Left Alt:3,960:Left Ctrl:4,1060:Left Ctrl:4"
VORN_LAY_ITEMS=1 VORN_NO_ENEMIES=1 VORN_FIXEDDT=0.0125 VORN_SIMSTEPS=1 VORN_QUIT_AFTER=stage1 VORN_KEYS="$keys" \
  VORN_TRACE_BULLETS=1 VORN_SHOT_ON="missile fired" VORN_SHOT_AT="0.1,0.6" VORN_SHOT_DIR="$work/shots" \
  timeout 150 "$exe" --pipeline classic --state stage:stage1:max >"$work/out.txt" 2>"$work/err.txt"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
expect_line "[info ] stage stage1: VORN_LAY_ITEMS - power-ups 0-9 and weapons 0-8 laid beside the first hero"
for k in 0 1 2 3 4 5 6 7 8; do expect_line "[info ] weapon 950$k (type $k) at ("; done
for k in 0 1 2 3 4 5 6 7 8 9; do expect_line "[info ] powerup type $k (id 940$k) at ("; done
expect_line "[info ] hero takes weapon type 4"
expect_line "[info ] weapon 9504 (type 4) thrown"
expect_line "[info ] hero takes weapon type 5"
expect_line "[info ] bullet: type 0 from ("
expect_line "[info ] debug: shot $work/shots/shot_missile_fired_0600.png at 0.600 s after 'missile fired'"
! grep -qF "fatal:" "$work/err.txt" || fail "an error escaped"
for shot in 0100 0600; do
  [ -s "$work/shots/shot_missile_fired_$shot.png" ] || fail "no screenshot $shot"
done
a=$(md5sum <"$work/shots/shot_missile_fired_0100.png")
b=$(md5sum <"$work/shots/shot_missile_fired_0600.png")
[ "$a" != "$b" ] || fail "the missile's screenshots half a second apart are the same"
echo "ok: weapons"
