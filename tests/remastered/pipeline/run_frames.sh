#!/usr/bin/env bash
# Runs the real game with the modern pipeline on the generated sample data, a few frames at
# a fixed step (llvmpipe is slow), and checks its log and its screenshot.
#   run_frames.sh sandbox <exe>   the sandbox drawn by the default (modern) pipeline
#   run_frames.sh stage <exe>     stage1 at its max detail
#   run_frames.sh cycle <exe>     stage1 with the pipelines switched every few frames
#   run_frames.sh perf <exe>      VORN_PERF: the frame's GPU and CPU time per pass, and a
#                                 video-memory census
#   run_frames.sh storymap <exe>  the demo's end screen over the story map of chapter 0
set -uo pipefail
mode="$1"
exe="$2"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"
export VORN_FRAME_DT=0.1

common_checks() {
  ! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
  ! grep -qF "GL error" "$work/out.txt" || fail "a GL error"
  ! grep -qF "modern: a frame was left undrawn" "$work/out.txt" || fail "a frame was left undrawn"
  [ -s "$work/x.png" ] || fail "no screenshot x.png"
}

case "$mode" in
  sandbox)
    "$exe" --state sandbox --windowed --screenshot "$work/x.png" 6 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "[info ] render pipeline: modern"
    expect_line "modern: frames drawn without (not in this build): "
    expect_line "modern: HDR output off: no window handle"
    common_checks
    ;;
  stage)
    "$exe" --state stage:stage1:max --windowed --screenshot "$work/x.png" 6 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "[info ] render pipeline: modern"
    expect_line "modern: stage stage1 prepared in "
    expect_line "modern: stage stage1: its first frame drawn behind the loading screen in "
    expect_line "modern: the scene at "
    common_checks
    ;;
  cycle)
    VORN_PIPELINE_CYCLE=4 "$exe" --state stage:stage1:max --windowed --screenshot "$work/x.png" 40 \
      >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    switches=$(grep -c "render pipeline: " "$work/out.txt")
    [ "$switches" -ge 8 ] || fail "only $switches pipelines made"
    common_checks
    ;;
  perf)
    VORN_PERF=1 VORN_VRAM_CENSUS=3 "$exe" --state stage:stage1:max --windowed --screenshot "$work/x.png" 8 \
      >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "gpu timer: on"
    # The census at the third drawn frame, with its tables.
    [ "$(grep -c "vram census frame " "$work/out.txt")" -eq 1 ] || fail "not one census"
    expect_line "vram census frame 3 (the window "
    expect_line "vram census: textures by kind ("
    expect_line "vram census: buffers by size ("
    expect_line "gpu frame 1: "
    line=$(grep -m1 "modern: a frame's GPU-timer sections: " "$work/out.txt") || fail "no line of the sections"
    # The frame's own sections in its order up to the gamma pass, the scene's own between.
    order="detail cull lights shadow_tiles shadows probe ao_volume probe_grid near_layer ssao vrs_rate scene"
    order="$order motion_blur ssr smoke rain beams fog_clouds dither_resolve beam_lamps lens_flare title_blur"
    order="$order bloom post overlay title gamma"
    rest="${line#*sections: }, "
    for name in $order; do
      name="${name//_/ }"
      case "$rest" in
        *"$name, "*) rest="${rest#*"$name, "}" ;;
        *) fail "section \"$name\" missing or out of order in: $line" ;;
      esac
    done
    [ "$rest" = "" ] || fail "sections after gamma: $rest"
    common_checks
    ;;
  storymap)
    "$exe" --state demo_end --windowed --screenshot "$work/x.png" 6 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "story map: $(dirname "$exe")/data/TheVornRemastered/assets/ui/storymap (640x360, "
    expect_line "modern: story map, chapter 0 highlighted (points)"
    ! grep -qF "story map: textures missing" "$work/out.txt" || fail "the map's pictures were not read"
    common_checks
    ;;
  *)
    echo "usage: run_frames.sh sandbox|stage|cycle|perf|storymap <exe>" >&2
    exit 2
    ;;
esac
echo "ok: $mode"
