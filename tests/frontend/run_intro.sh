#!/usr/bin/env bash
# The intro of the real executable on the sample data, at a fixed step, in the classic
# pipeline: halfway through the maker's logo and through each of the remaster's two clips,
# the picture shows its lines (white letters on dark bands above and below the middle) over
# the clip's own colour.
#   run_intro.sh <exe> <picture_probe>        the clips
#   run_intro.sh <exe> <picture_probe> wait   the three seconds the start waits before the logo
#                                             plays: its first picture stands, no black window
set -uo pipefail
exe="$1" probe="$2" mode="${3:-clips}"
. "$(dirname "${BASH_SOURCE[0]}")/../support/exe_run.sh"
printf '{"renderPipeline": "classic", "fullscreen": false, "windowWidth": 320, "windowHeight": 240}' >"$work/settings.json"
share() { # <picture> <region> <bright|dark>
  "$probe" "$1" $2 | sed -n "s/.* $3 \([0-9.]*\).*/\1/p"
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
if [ "$mode" = wait ]; then
  # At 60 frames a second the wait spans 180 frames (fewer when the frames take longer than
  # the clock says): frames 2 and 30 lie in it.
  VORN_SEED=3 VORN_FRAME_DT=0.0166667 VORN_LOG_FRAME=1 timeout 200 "$exe" --settings "$work/settings.json" \
    --pipeline classic --screenshot "$work/w.png" 2,30 >"$work/out.txt" 2>&1
  code=$?
  [ "$code" -eq 0 ] || fail "exit code $code, not 0"
  ! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
  for pic in "$work/w_2.png" "$work/w.png"; do
    [ -s "$pic" ] || fail "no picture $pic"
    # The logo's first picture: its letters on the dark bands, not a black window.
    above 0.99 "$(share "$pic" "0 0 640 480" dark)" || fail "$(basename "$pic"): a black window while the start waits"
    above "$(share "$pic" "0 45 640 125" bright)" 0.03 || fail "$(basename "$pic"): no letters of the logo"
  done
  echo "ok: the logo's first picture while the start waits"
  exit 0
fi
# A fixed seed: the stage behind the menu it ends in is the same in every run.
VORN_SEED=3 VORN_FRAME_DT=0.1 VORN_LOG_FRAME=1 timeout 200 "$exe" --settings "$work/settings.json" --pipeline classic \
  --screenshot "$work/s.png" "$(seq -s, 1 1 100),101" >"$work/out.txt" 2>&1
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
frameOf() { sed -n "s/.*$1.*#f\([0-9]*\).*/\1/p" "$work/out.txt" | head -1; }
for start in "intro: sound output delay" "intro: clip 1 clip1" "intro: clip 2 clip2"; do
  f=$(frameOf "$start")
  [ -n "$f" ] || fail "no line \"$start\""
  pic="$work/s_$((f + 5)).png"
  [ -s "$pic" ] || fail "no picture half a second after \"$start\""
  # The upper line: letters on a band. The middle: the clip's colour alone.
  above "$(share "$pic" "0 45 640 125" bright)" 0.03 || fail "no letters in the upper band after \"$start\""
  above "$(share "$pic" "0 45 640 125" dark)" 0.3 || fail "no dark band after \"$start\""
  above 0.001 "$(share "$pic" "0 210 640 270" bright)" || fail "letters in the middle after \"$start\""
done
expect_line "[info ] state -> menu"
echo "ok: intro clips"
