#!/usr/bin/env bash
# Plays the generated first stage with each sample hero driven by scripted keys (a walk, a
# run, a turn, punches, a jump with a kick, a back jump) and no enemies, and checks that the
# hero was made, that it moved the camera's checkpoint on, and that screenshots taken at
# different moments show it in different poses.
#   run_heroes.sh <exe>
set -uo pipefail
exe="$1"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"

keys="340:Up:100,380:X:3,445:Left:30,740:Left Ctrl:4,752:Left Ctrl:4,764:Left Ctrl:4,776:Left Ctrl:4"
keys="$keys,860:Space:3,872:Left Alt:3,960:Z:3,1010:Up:40"
for hero in max alfred bruce lisa; do
  VORN_QUIT_AFTER=stage1 VORN_NO_ENEMIES=1 VORN_FIXEDDT=0.0125 VORN_SIMSTEPS=1 VORN_KEYS="$keys" \
    VORN_SHOT_ON="checkpoint 0 exit" VORN_SHOT_AT="0,0.4,1.6" VORN_SHOT_DIR="$work/$hero" \
    timeout 150 "$exe" --pipeline classic --state "stage:stage1:$hero" >"$work/out.txt" 2>"$work/err.txt"
  code=$?
  [ "$code" -eq 0 ] || fail "$hero: exit code $code, not 0"
  expect_line "[info ] hero $hero (player 1) created at (-0.50,0.10,0.00) life 100"
  expect_line "[info ] stage stage1 loaded: 4 props, 2 checkpoints, 3 lights, 1 heroes"
  ! grep -qF "gets no hero" "$work/out.txt" || fail "$hero: the player got no hero"
  ! grep -qF "fatal:" "$work/err.txt" || fail "$hero: an error escaped"
  for shot in 0000 0400 1600; do
    [ -s "$work/$hero/shot_checkpoint_0_exit_$shot.png" ] || fail "$hero: no screenshot $shot"
  done
  a=$(md5sum <"$work/$hero/shot_checkpoint_0_exit_0000.png")
  b=$(md5sum <"$work/$hero/shot_checkpoint_0_exit_0400.png")
  [ "$a" != "$b" ] || fail "$hero: the screenshots 0.4 s apart are the same"
done
echo "ok: heroes"
