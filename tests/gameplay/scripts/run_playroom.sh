#!/usr/bin/env bash
# The play room under the real executable: F1 brings in the next enemy kind, F6 and F7 knock
# the enemy down and kill it (when one stands in the room), and the frame with the panel is
# saved as a screenshot.
#   run_playroom.sh <exe>
set -uo pipefail
exe="$1"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"

VORN_KEYS="400:F1:2,440:F6:2,480:F7:2" VORN_FIXEDDT=0.0125 timeout 150 "$exe" --pipeline classic \
  --state playroom:max --screenshot "$work/playroom.png" 560 >"$work/out.txt" 2>"$work/err.txt"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
expect_line "[info ] playroom: 25 enemies to play with"
expect_line "[info ] stage playroom: start -> game"
expect_line "[info ] input: scripted key F1 held 2 frames"
# The first kind comes in with the game phase, F1 brings the second: each either stands in
# the room or is named as one that could not be loaded.
for kind in "billy (1 of 25)" "bob (2 of 25)"; do
  name="${kind%% *}"
  grep -qF -e "playroom: enemy $kind" -e "playroom: enemy $name could not be loaded" "$work/out.txt" "$work/err.txt" ||
    fail "no line for $name"
done
if grep -qF "playroom: enemy bob (2 of 25)" "$work/out.txt"; then
  grep -qE "playroom: bob (knocked down|killed)" "$work/out.txt" || fail "F6 and F7 did nothing to bob"
fi
! grep -qF "stage script '" "$work/err.txt" || fail "the play room's script is unknown"
[ -s "$work/playroom.png" ] || fail "no screenshot"
[ -z "${VORN_KEEP_SHOTS:-}" ] || cp "$work/playroom.png" "$VORN_KEEP_SHOTS/"
echo "ok: playroom"
