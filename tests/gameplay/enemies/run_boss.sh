#!/usr/bin/env bash
# Meets one boss headless with the real executable: the stage starts at the boss's
# checkpoint and a scripted hero steps toward the boss and punches, at a fixed step, until
# GAME OVER comes at 30 s of stage time (VORN_GAMEOVER_AT) and a key ends it. Checks that the
# boss was made and did what its lines say, that the boss music started, that the game went
# over, and the screenshot of the boss taken under the classic pipeline.
#   run_boss.sh <exe> <stage id> <checkpoint> <hero start x,z,facing> <boss> <screenshot event, or frame:N> <expected line>...
set -uo pipefail
exe="$1" id="$2" checkpoint="$3" start="$4" boss="$5" event="$6"
shift 6
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"

# Four steps a frame (0.05 s): a step toward the boss and a punch every 0.4 s, then the key
# that leaves the GAME OVER screen.
keys="2:Up:3"
for ((f = 8; f < 640; f += 8)); do keys="$keys,$f:Left Ctrl:2,$((f + 4)):Up:2"; done
keys="$keys,700:Escape:2,720:Escape:2"
run() {
  VORN_QUIT_AFTER="$id" VORN_CHECKPOINT="$checkpoint" VORN_SEED=5 VORN_FIXEDDT=0.0125 VORN_SIMSTEPS=4 \
    VORN_ROGER_JUMPS=1 VORN_TRACE_ROGER=1 VORN_GAMEOVER_AT=30 VORN_HERO_START="$start" VORN_KEYS="$keys" \
    timeout 240 "$exe" --pipeline classic --state "stage:$id:max" "$@"
}
# The screenshot first: the game ends once it is taken ("frame:N": at that frame of the run).
mkdir -p "$work/shots"
if [ "${event#frame:}" != "$event" ]; then
  run --screenshot "$work/shots/$boss.png" "${event#frame:}" >"$work/shot.txt" 2>&1
else
  VORN_SHOT_ON="$event" VORN_SHOT_AT="1.0" VORN_SHOT_DIR="$work/shots" run >"$work/shot.txt" 2>&1
fi
run >"$work/out.txt" 2>"$work/err.txt"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
expect_line "[info ] stage $id loaded:"
expect_line "[info ] spawn $boss (type"
expect_line "[info ] stage $id: boss music"
expect_line "[info ] stage $id: GAME OVER t=30.0"
for line in "$@"; do grep -qF -- "$line" "$work/out.txt" "$work/err.txt" || fail "no line \"$line\""; done
! grep -qF "fatal:" "$work/err.txt" || fail "an error escaped"
! grep -qF "character '$boss'" "$work/out.txt" "$work/err.txt" || fail "the boss could not be made"
shot=$(ls "$work/shots" 2>/dev/null | head -1)
[ -n "$shot" ] && [ -s "$work/shots/$shot" ] || fail "no screenshot of $boss ($(tail -5 "$work/shot.txt"))"
[ -z "${VORN_KEEP_SHOTS:-}" ] || cp -r "$work/shots" "$VORN_KEEP_SHOTS/$boss-$id"
echo "ok: $boss"
