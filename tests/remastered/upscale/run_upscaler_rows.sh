#!/usr/bin/env bash
# The upscaler rows of the video options changed in a game run, by scripted keys: stage1
# plays in the modern pipeline, its exit menu's OPTIONS leads to the menu, the video options'
# UPSCALER row is set to TAA and its QUALITY row to QUALITY. The pipeline that drew the stage
# takes each at once: its lines, the render size of the frames after, the settings file, and
# a screenshot of the video options showing the new values.
#   run_upscaler_rows.sh <exe> [folder to keep the screenshot in]
set -uo pipefail
exe="$1"
keep="${2:-}"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"
mkdir -p "$APPDATA/TheVornRemastered"
settings="$APPDATA/TheVornRemastered/settings.json"
# Not a first run: the stored upscaler is the defaults' FSR 1 at a custom 0.77.
echo '{"windowWidth": 320, "windowHeight": 240}' >"$settings"

# Frame:key:length. In play, Escape opens the exit menu; Down and Return choose OPTIONS. On
# the menu's title any key, then MAIN > OPTIONS > VIDEO OPTIONS, down to the detail row.
# There Down reaches UPSCALER; Return opens its values, three Downs step from FSR 1 over NIS
# and SSAA to TAA, Return applies it; Down to QUALITY, Return, Down from NATIVE to QUALITY,
# Return.
keys="120:Escape:2,135:Down:2,150:Return:2"
keys="$keys,230:Return:2,245:Down:2,255:Down:2,265:Return:2,280:Down:2,290:Return:2,305:Down:2"
keys="$keys,320:Down:2,335:Return:2,345:Down:2,355:Down:2,365:Down:2,375:Return:2"
keys="$keys,390:Down:2,400:Return:2,410:Down:2,420:Return:2"
# The run draws the stage's programs and then the menu's for the first time, each compiled at
# its first draw: twice a modern run's bound.
bound=$((2 * modern_bound))
VORN_FRAME_DT=0.1 VORN_NO_ENEMIES=1 VORN_KEYS="$keys" timeout -k 10 "$bound" "$exe" --upscaler-options \
  --state stage:stage1:max --windowed --screenshot "$work/rows.png" 440 >"$work/out.txt" 2>&1
code=$?
[ "$code" -eq 124 ] && fail "the run did not end in $bound s"
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work/rows.png" "$keep/upscaler_rows.png"
! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
! grep -qF "GL error" "$work/out.txt" || fail "a GL error"
expect_line "[info ] render pipeline: modern"
expect_line "modern: upscaler fsr1 (custom, scale 0.770)"
expect_line "stage stage1: exit menu t="
expect_line "state -> menu"
# In this order: the menu's choice of TAA taken by the running pipeline and told by its next
# frame, then the quality step the same way, and the frames after drawn at its render size.
line_of() { grep -nF -m1 -- "$1" "$work/out.txt" | cut -d: -f1; }
previous=$(line_of "stage stage1: exit menu t=")
for line in "modern: upscaler now taa (native, scale 1.000)" "modern: upscaler taa (native, scale 1.000)" \
  "modern: upscaler now taa (quality, scale 0.667)" "modern: upscaler taa (quality, scale 0.667)" \
  "modern: the scene at 213x160, upscaled to 320x240 (TAA, before the tonemap)"; do
  at=$(line_of "$line")
  [ -n "$at" ] || fail "no line \"$line\""
  [ "$at" -gt "$previous" ] || fail "\"$line\" before the step it follows"
  previous=$at
done
grep -q '"upscaler": *"taa"' "$settings" || fail "the settings do not keep TAA: $(cat "$settings")"
grep -q '"upscaleQuality": *"quality"' "$settings" || fail "the settings do not keep QUALITY: $(cat "$settings")"
[ -s "$work/rows.png" ] || fail "no screenshot rows.png"
echo "ok"
