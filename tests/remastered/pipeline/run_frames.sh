#!/usr/bin/env bash
# Runs the real game with the modern pipeline on the generated sample data, a few frames at
# a fixed step (llvmpipe is slow), and checks its log and its screenshot. A run without a
# settings file is a first run, which on a renderer that draws on the CPU chooses the classic
# pipeline: such runs name the modern one.
#   run_frames.sh sandbox <exe>   the sandbox drawn by the modern pipeline
#   run_frames.sh stage <exe>     stage1 at its max detail
#   run_frames.sh cycle <exe>     stage1 with the pipelines switched every few frames (on
#                                 llvmpipe the modern pipelines after the first compile nothing)
#   run_frames.sh perf <exe>      VORN_PERF: the frame's GPU and CPU time per pass, and a
#                                 video-memory census
#   run_frames.sh busiest <exe>   stage2b with the temporal step: every section of its frames
#                                 in the GPU timer, "gamma" last
#   run_frames.sh tour <exe>      a review tour of stage1: its pictures, the object-id files
#                                 of each stop and done.json, then the end of the run
#   run_frames.sh tourfail <exe>  a review tour into a folder that is not there: the run ends
#                                 with a failure
#   run_frames.sh ids <exe>       VORN_IDS in the object-id view: one frame's objects
#   run_frames.sh storymap <exe>  the demo's end screen over the story map of chapter 0
#   run_frames.sh sky <exe>       stage1 in both pipelines after its fade-in (small window):
#                                 the modern sky shows the clouds the classic one shows, and
#                                 both draw the crossing's stripes that their node flattens
#                                 onto the road
#   run_frames.sh geometry <exe>  stage1 with its detail meshes and grass, from a copy of the
#                                 game with a fresh cache: the hero's level 1 and shadow proxy
#                                 simplified and written on the first run, read on the second,
#                                 a damaged cache file made again on the third; then one view
#                                 with the detail geometry, without it and without the grass
#   run_frames.sh casters <exe>   stage1's fighters with their pieces merged into one shadow
#                                 caster each, against their pieces' own shadows
#   run_frames.sh downwash <exe>  stage1b with its helicopter landed from the start: the trees
#                                 by the pad sway in its downwash, the planter's tree spared
#   run_frames.sh longlists <exe> stage1 (small window) with a trial folder whose lights.json
#                                 copies the wall lamp 5,000 times and whose versions file
#                                 gives the floor 5,000 objects: each list refused with a
#                                 warning naming its file and list, no copy's halo drawn, and
#                                 the frames no slower than a plain run's
set -uo pipefail
mode="$1"
exe="$2"
support="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)"
. "$support/exe_run.sh"
# A fixed seed too: the runs whose pictures are compared (the two pipelines' skies, the detail
# geometry's three views, the casters' two) show the enemies in the same places.
# The modern frame's clock at the game's step too: the pictures do not hang on how long the
# frames took to draw.
export VORN_FRAME_DT=0.1 VORN_PIPELINE_DT=0.1 VORN_SEED=3

common_checks_without_shot() {
  ! grep -qF "fatal:" "$work/out.txt" || fail "an error escaped"
  ! grep -qF "GL error" "$work/out.txt" || fail "a GL error"
  ! grep -qF "modern: a frame was left undrawn" "$work/out.txt" || fail "a frame was left undrawn"
}
common_checks() {
  common_checks_without_shot
  [ -s "$work/x.png" ] || fail "no screenshot x.png"
}

case "$mode" in
  sandbox)
    # An HDR frame dump asked for: no frame goes out in HDR here, and the run says so.
    VORN_HDR_DUMP="$work/frame.pfm" VORN_HDR_DUMP_AT=3 "$exe" --state sandbox --pipeline modern --windowed \
      --screenshot "$work/x.png" 6 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "[info ] render pipeline: modern"
    # Every pass the frames ask for is this build's.
    ! grep -qF "(not in this build)" "$work/out.txt" || fail "$(grep -F "(not in this build)" "$work/out.txt")"
    ! grep -qF "modern: passes not in this build" "$work/out.txt" || fail "$(grep -F "passes not in this build" "$work/out.txt")"
    expect_line "modern: HDR output off: X11 has no HDR output: every monitor is shown in SDR"
    expect_line "[WARN ] modern: HDR dump failed (the frame went out in SDR: X11 has no HDR output: every monitor is shown in SDR)"
    [ "$(grep -cF "modern: HDR dump failed" "$work/out.txt")" -eq 1 ] || fail "the dump's failure told more than once"
    [ ! -e "$work/frame.pfm" ] || fail "an SDR frame dumped as HDR"
    expect_line "modern: the window's monitor: "
    expect_line ", SDR, peak 0 nits (whole screen 0, black 0.0000), SDR white 80 nits, "
    expect_line "modern: Vulkan bridge: device "
    common_checks
    ;;
  stage)
    "$exe" --state stage:stage1:max --pipeline modern --windowed --screenshot "$work/x.png" 6 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "[info ] render pipeline: modern"
    expect_line "modern: stage stage1 prepared in "
    expect_line "modern: stage stage1: its first frame drawn behind the loading screen in "
    # The occlusion volume and its dirt field baked whole in that hidden frame.
    grep -qE "ao volume: stage stage1: baked in [0-9]+ ms over 1 frame\(s\)" "$work/out.txt" \
      || fail "the occlusion volume not baked whole behind the loading screen"
    grep -qE "dirt field: [0-9]+x[0-9]+x[0-9]+ cells of 0\.15, [1-9][0-9]* triangles" "$work/out.txt" \
      || fail "no dirt field"
    expect_line "modern: the scene at "
    # The wall lamp copied along the wall: the copy's light and its halo.
    expect_line "modern: stage stage1: 1 of 1 copies' lights added, 1 halos"
    common_checks
    ;;
  downwash)
    mkdir -p "$APPDATA/TheVornRemastered"
    echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
    VORN_CHOPPER_FROM=100 "$exe" --state stage:stage1b:max --windowed --screenshot "$work/x.png" 8 \
      >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    # The sway's own reach, lean and gust, and its own skip list: no switch sets them here.
    grep -qE "modern: the plants within 14-18 m of the rotor at \([-0-9.]+,[-0-9.]+,[-0-9.]+\) sway in its downwash \(lean 0\.8, gust 1\.2; not stages/stage1b:oggetti02/tree_01\)" \
      "$work/out.txt" || fail "no downwash line"
    [ "$(grep -c "sway in its downwash" "$work/out.txt")" -eq 1 ] || fail "the downwash told more than once"
    expect_line "modern: stage stage1b: 6 plants sway, tops "
    common_checks
    ;;
  longlists)
    trial="$work/trial"
    mkdir -p "$trial" "$APPDATA/TheVornRemastered"
    geometry="$(dirname "$exe")/data/TheVornRemastered/assets/geometry"
    cp "$geometry/lamps.json" "$trial/"
    # The sample's own versions, and the floor's entry replaced by one of 5,000 plants.
    python3 - "$trial" "$geometry" <<'EOF'
import json, sys
trial, geometry = sys.argv[1], sys.argv[2]
lamp = {"from": [5.2, 2.5, 8], "to": [5.2, 2.5, 11], "spriteFrom": [5.45, 2.6, 8], "spriteTo": [5.45, 2.6, 11]}
with open(trial + "/lights.json", "w") as f:
    json.dump({"stages": {}, "copies": {"stage1": [lamp] * 5000}}, f)
with open(geometry + "/index_versions.json") as f:
    versions = json.load(f)
plant = {"name": "plant", "lods": [{"parts": [{"file": "stage1_details.glb", "mesh": "plant"}]}]}
versions["meshes"]["stages/stage1:floor"] = {"objects": [plant] * 5000}
with open(trial + "/index_versions.json", "w") as f:
    json.dump(versions, f)
EOF
    echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
    VORN_GEOMETRY_TRIAL="$trial" VORN_LOG_TIME=1 "$exe" --state stage:stage1:max --windowed \
      --screenshot "$work/x.png" 4,10 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "[WARN ] modern: lights.json: \"copies\" of stage stage1 has 5000 entries, more than 256"
    expect_line "[WARN ] geometry: index_versions.json: the entry \"stages/stage1:floor\" is left out (\"objects\" has 5000 entries, more than 256)"
    ! grep -qF "copies' lights added" "$work/out.txt" || fail "$(grep -F "copies' lights added" "$work/out.txt")"
    # Six frames between the two screenshots; a plain run draws one in about a second here, a
    # run that took the 5,000 halos some 23 s.
    at() { grep -F "screenshot $1" "$work/out.txt" | grep -oE " @[0-9]+ ms" | grep -oE "[0-9]+"; }
    from=$(at "$work/x_4.png") && to=$(at "$work/x.png") || fail "no time on the screenshots' lines"
    frame=$(((to - from) / 6))
    echo "a frame of stage1 with the refused lists: $frame ms"
    [ "$frame" -lt 10000 ] || fail "a frame took $frame ms"
    common_checks
    ;;
  cycle)
    VORN_PIPELINE_CYCLE=4 "$exe" --state stage:stage1:max --windowed --screenshot "$work/x.png" 40 \
      >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    switches=$(grep -c "render pipeline: " "$work/out.txt")
    [ "$switches" -ge 8 ] || fail "only $switches pipelines made"
    # Where the driver compiles at the first draws (llvmpipe) the programs stay with the
    # context: every modern pipeline after the first compiles none of its programs and gets
    # every one the first one compiled back.
    if grep -qE '^\[info \] OpenGL .* \| llvmpipe' "$work/out.txt"; then
      expect_line "programs: the modern pipeline's kept with the context from one pipeline to the next"
      first=$(grep -m1 -oE "modern: [0-9]+ programs compiled, 0 handed back" "$work/out.txt" | grep -oE "[0-9]+" | head -1)
      [ -n "$first" ] && [ "$first" -gt 0 ] || fail "the first modern pipeline compiled nothing"
      again=$(grep -cF "modern: 0 programs compiled, $first handed back from an earlier modern pipeline" "$work/out.txt")
      modern=$(grep -c "render pipeline: modern" "$work/out.txt")
      [ "$again" -eq $((modern - 1)) ] || fail "$again of $((modern - 1)) modern pipelines after the first compiled nothing"
      later=$(grep -F "modern: after its initialisation " "$work/out.txt" | tail -n +2)
      [ -n "$later" ] || fail "no later modern pipeline went"
      ! grep -vqF "after its initialisation 0 program(s) compiled" <<<"$later" || fail "a later pipeline compiled: $later"
    fi
    common_checks
    ;;
  perf)
    # 30 ms more on every frame from the 2nd on: the frame pacing has slow seconds to tell (a
    # frame over 400 ms counts for none: enough frames for a few). A small window keeps a frame
    # well under that on a loaded machine.
    mkdir -p "$APPDATA/TheVornRemastered"
    echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
    VORN_PERF=1 VORN_VRAM_CENSUS=3 VORN_PACING_SLEEP=30:1:2 "$exe" --state stage:stage1:max --windowed \
      --screenshot "$work/x.png" 40 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "gpu timer: on"
    # The frame pacing's seconds and its summary at the end.
    grep -qE '^\[info \] frame pacing: slow second at frame [0-9]+ \([0-9.]+ s in\): [0-9]+ fps \(the screen [0-9]+ Hz(, capped at [0-9]+)?\), ([2-9]|[1-9][0-9]+) frame\(s\) over [0-9]+ ms, the longest [0-9]+ ms; renderer CPU [0-9.]+ / [0-9.]+ ms, GPU [0-9.]+ / [0-9.]+ ms \(mean / longest\)' "$work/out.txt" \
      || fail "no line of a slow second with its GPU time"
    grep -qE '^\[info \] frame pacing: [1-9][0-9]* slow second\(s\) of [1-9][0-9]* measured \(the lines "frame pacing: slow second"\), [0-9.]+ fps mean' "$work/out.txt" \
      || fail "no summary of the frame pacing"
    # The census at the third drawn frame, with its tables.
    [ "$(grep -c "vram census frame " "$work/out.txt")" -eq 1 ] || fail "not one census"
    expect_line "vram census frame 3 (the window "
    expect_line "vram census: textures by kind ("
    expect_line "vram census: buffers by size ("
    expect_line "gpu frame 1: "
    line=$(grep -m1 "modern: a frame's GPU-timer sections: " "$work/out.txt") || fail "no line of the sections"
    # The frame's own sections in its order up to the gamma pass, the scene's own between.
    order="detail cull lights shadow_tiles shadows probe ao_volume probe_grid near_layer ssao vrs_rate blood_splats"
    order="$order glass_shards trails hits scene"
    order="$order motion_blur ssr blood markers smoke rain beams fog_clouds dither_resolve beam_lamps lens_flare title_blur"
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
  busiest)
    # The busiest frame the settings allow: stage2b (night sky, light beams, lamps, flares) at
    # the max detail with the temporal step. The GPU timer has room for every section it marks:
    # the 2D passes and the gamma pass among them, "gamma" last.
    mkdir -p "$APPDATA/TheVornRemastered"
    echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
    VORN_PERF=1 VORN_UPSCALER=taa "$exe" --state stage:stage2b:max --windowed --screenshot "$work/x.png" 10 \
      >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "gpu timer: on (128 sections a frame at most)"
    ! grep -qF "gpu timer: a frame marked more than" "$work/out.txt" || fail "$(grep -F "gpu timer: a frame" "$work/out.txt")"
    # The sections of the busiest frame read back: told again whenever a frame marks more.
    line=$(grep "modern: a frame's GPU-timer sections: " "$work/out.txt" | tail -n 1)
    [ -n "$line" ] || fail "no line of the sections"
    sections="${line#*sections: }"
    count=$(($(grep -o ", " <<<"$sections" | wc -l) + 1))
    [ "$count" -gt 48 ] || fail "only $count sections: $sections"
    for name in "motion vectors" "temporal inputs" "taa" "temporal" "post" "overlay" "title" "gamma"; do
      grep -qF ", $name," <<<"$sections, " || fail "no section \"$name\" in: $sections"
    done
    [ "${sections##*, }" = "gamma" ] || fail "the last section is not gamma: $sections"
    echo "the busiest frame: $count sections"
    common_checks
    ;;
  tour)
    mkdir "$work/shots"
    cat >"$work/tour.json" <<EOF
{"stops": [{"eye": [0, 3, 8], "target": [0, 1, 0]}, {"eye": [6, 2, -4], "target": [0, 1, 0]}],
 "views": [0, 29], "out": "$work/shots", "warmup": 2, "settle": 2}
EOF
    VORN_TOUR="$work/tour.json" "$exe" --state stage:stage1:max --pipeline modern --windowed \
      --screenshot "$work/x.png" 200 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    expect_line "[info ] modern: review tour: 2 stops x 2 views into $work/shots"
    expect_line "[info ] modern: review tour done"
    [ ! -e "$work/x.png" ] || fail "the run went on past the tour"
    [ "$(cat "$work/shots/done.json")" = '{"stops": 2}' ] || fail "done.json: $(cat "$work/shots/done.json")"
    for f in stop000_v00.png stop001_v00.png stop000.json stop000_v29.png stop001.json stop001_v29.png; do
      [ -s "$work/shots/$f" ] || fail "no $f"
    done
    ! cmp -s "$work/shots/stop000_v00.png" "$work/shots/stop001_v00.png" || fail "both stops look the same"
    python3 - "$work/shots" >"$work/check.txt" 2>&1 <<'EOF' || fail "the tour's files: $(cat "$work/check.txt")"
import json, struct, sys
shots = sys.argv[1]
def png_size(path):
    head = open(path, "rb").read(26)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG"
    w, h, depth, colour = struct.unpack(">IIBB", head[16:26])
    assert depth == 8 and colour == 2, path + " is not 8-bit RGB"
    return [w, h]
for stop in ("stop000", "stop001"):
    ids = json.load(open(f"{shots}/{stop}.json"))
    assert ids["stage"] == "stage1", ids["stage"]
    assert ids["size"] == png_size(f"{shots}/{stop}_v29.png"), "the id picture's size"
    names = [o["object"] for o in ids["objects"]]
    assert names == sorted(names), "objects out of order"
    assert "stages/stage1:floor" in names, names
    for o in ids["objects"]:
        x0, y0, x1, y1 = o["box"]
        assert o["pixels"] >= 30 and 0 <= x0 <= x1 < ids["size"][0] and 0 <= y0 <= y1 < ids["size"][1], o
        assert o["pixels"] <= (x1 - x0 + 1) * (y1 - y0 + 1), o
    png_size(f"{shots}/{stop}_v00.png")
eye = json.load(open(f"{shots}/stop001.json"))["eye"]
assert eye == [6.0, 2.0, -4.0], eye
EOF
    common_checks_without_shot
    ;;
  tourfail)
    cat >"$work/tour.json" <<EOF
{"stops": [{"eye": [0, 3, 8], "target": [0, 1, 0]}], "views": [0], "out": "$work/missing", "warmup": 1,
 "settle": 1}
EOF
    VORN_TOUR="$work/tour.json" "$exe" --state stage:stage1:max --pipeline modern --windowed \
      --screenshot "$work/x.png" 200 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -ne 0 ] || fail "exit code 0 though nothing was written"
    [ "$code" -lt 128 ] || fail "exit code $code: the run did not end by itself"
    expect_line "[info ] modern: review tour done"
    expect_line "[WARN ] modern: review tour: 2 of its files could not be written into $work/missing"
    [ ! -e "$work/missing" ] || fail "the output folder was made"
    common_checks_without_shot
    ;;
  ids)
    VORN_MODERN_DEBUG=29 VORN_IDS="3:$work/ids.json" "$exe" --state stage:stage1:max --pipeline modern --windowed \
      --screenshot "$work/x.png" 4 >"$work/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    [ -s "$work/ids_v29.png" ] || fail "no picture beside the JSON file"
    python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["stage"]=="stage1" and d["objects"], d' \
      "$work/ids.json" || fail "ids.json: $(head -c 400 "$work/ids.json")"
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
  sky)
    mkdir -p "$APPDATA/TheVornRemastered"
    echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
    for pipeline in classic modern; do
      "$exe" --state stage:stage1:max --pipeline "$pipeline" --windowed --screenshot "$work/$pipeline.png" 20 \
        >"$work/out.txt" 2>&1
      code=$?
      [ "$code" -eq 0 ] || fail "$pipeline: exit code $code, not 0"
      common_checks_without_shot
    done
    python3 - "$support" "$work/classic.png" "$work/modern.png" \
      >"$work/check.txt" 2>&1 <<'EOF' || fail "the pictures: $(cat "$work/check.txt")"
import sys
sys.path.insert(0, sys.argv[1])
from png_pixels import pixels
def sky(path):
    # The top eighth of stage1's picture is sky: its mean and spread over every channel.
    w, h, bpp, px = pixels(path)
    top = [px[(y * w + x) * bpp + k] for y in range(h // 8) for x in range(w) for k in range(3)]
    mean = sum(top) / len(top)
    return mean, (sum((v - mean) ** 2 for v in top) / len(top)) ** 0.5
classic, modern = sky(sys.argv[2]), sky(sys.argv[3])
print("classic sky mean %.1f spread %.1f, modern %.1f spread %.1f" % (classic + modern))
assert classic[0] > 25 and classic[1] > 3, "the classic frame shows no clouds"
assert modern[0] > 0.5 * classic[0], "the modern sky is black where the classic one shows clouds"
assert modern[1] > 0.3 * classic[1], "the modern sky is flat where the classic one shows clouds"
def paint(path):
    # The crossing's yellow stripes lie across the road between 62 and 72 % of the picture's
    # height (the titles' yellow letters stand above, the modern title card below): pixels
    # whose red and green stand well above their blue, as no grey or brick of the street does.
    w, h, bpp, px = pixels(path)
    n = 0
    for y in range(int(0.62 * h), int(0.72 * h)):
        for x in range(w):
            r, g, b = px[(y * w + x) * bpp:(y * w + x) * bpp + 3]
            n += r - b > 40 and g - b > 30 and g <= r
    return n
classic, modern = paint(sys.argv[2]), paint(sys.argv[3])
print("the crossing's paint: %d pixels classic, %d modern" % (classic, modern))
assert classic > 100, "the classic frame draws no crossing"
assert modern > 0.5 * classic, "the modern frame draws less of the crossing than the classic one"
EOF
    ;;
  geometry)
    # The game copied beside the sample data (its folder is where it looks for it) with a
    # "build" folder of its own for the caches.
    game="$work/game"
    mkdir -p "$game/data/TheVornRemastered/build" "$APPDATA/TheVornRemastered"
    cp "$exe" "$game/vorn"
    ln -s "$(dirname "$exe")/data/TheVorn" "$game/data/TheVorn"
    ln -s "$(dirname "$exe")/data/TheVornRemastered/assets" "$game/data/TheVornRemastered/assets"
    echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
    cache="$game/data/TheVornRemastered/build/cache"
    run() {
      VORN_PREROLL_OFF=1 "$game/vorn" --state stage:stage1:max --windowed --screenshot "$work/x.png" 3 \
        >"$work/out.txt" 2>&1
      code=$?
      [ "$code" -eq 0 ] || fail "exit code $code, not 0"
      common_checks
    }
    run
    # stage1's eight entries (its copied lamp among them) and stage1b's floor and planter
    expect_line "geometry: 9 detail meshes, 1 grass fields in "
    ! grep -qF "[WARN ] geometry: " "$work/out.txt" || fail "a geometry warning"
    for kind in "level 1" "shadow proxy"; do
      grep -qE "modern: $kind of characters/max:body#3: 20480 -> [0-9]+ triangles" "$work/out.txt" \
        || fail "no $kind of the hero's coat-tail"
      expect_line "modern: $kind of characters/max:body#3: kept in $cache/"
    done
    [ "$(ls "$cache/character_lods" | wc -l)" -eq 1 ] || fail "not one level-1 file: $(ls "$cache/character_lods")"
    [ "$(ls "$cache/shadow_proxies" | wc -l)" -eq 1 ] || fail "not one proxy file: $(ls "$cache/shadow_proxies")"
    run
    for kind in "level 1" "shadow proxy"; do
      grep -qE "modern: $kind of characters/max:body#3: 20480 -> [0-9]+ triangles, from the cache" "$work/out.txt" \
        || fail "the $kind not read from the cache"
    done
    ! grep -qF "kept in" "$work/out.txt" || fail "a cache file written again"
    lod="$(ls "$cache/character_lods/"*.bin)"
    head -c 100 "$lod" >"$work/cut" && cp "$work/cut" "$lod"
    run
    expect_line "modern: level 1 of characters/max:body#3: its cache file $lod is damaged ("
    expect_line "modern: level 1 of characters/max:body#3: kept in $lod"
    grep -qE "modern: shadow proxy of characters/max:body#3: .* from the cache" "$work/out.txt" \
      || fail "the proxy not read from the cache"
    # One view of the left wall (a lamp post, the neon sign, the kerb's grass) drawn with the
    # detail geometry, without it and without the grass: the sign and the post come and go
    # with the geometry, the grass changes the kerb and not the post or the sky. The occlusion
    # volume darkens the corner of the wall and the kerb where the grass stands, so the three
    # views are drawn without it: what they compare is the geometry's own change.
    look() {
      echo "{\"windowWidth\": 320, \"windowHeight\": 240, \"extra\": {\"modern\": {\"aoVolume\": false$2}}}" \
        >"$APPDATA/TheVornRemastered/settings.json"
      VORN_PREROLL_OFF=1 VORN_STAGE_TITLE=3d VORN_DEBUG_CAMERA=-3,1.8,7.5,-4.2,1.6,1 env "${@:3}" "$game/vorn" \
        --state stage:stage1:max --windowed --screenshot "$work/$1.png" 12 >"$work/out.txt" 2>&1
      code=$?
      [ "$code" -eq 0 ] || fail "exit code $code, not 0 ($1)"
      common_checks_without_shot
      [ -s "$work/$1.png" ] || fail "no screenshot $1.png"
    }
    look detail ""
    look plain ', "geometry": false'
    look nograss "" VORN_NOGRASS=1
    boxes="255,90,320,145 120,65,160,100 160,140,215,200 0,0,110,60"
    read -r sign post kerb sky <<<"$(python3 "$support/png_regions.py" "$work/detail.png" "$work/plain.png" $boxes)" \
      || fail "the pictures could not be compared"
    [ "$sign" -gt 800 ] && [ "$post" -gt 80 ] && [ "$kerb" -gt 100 ] && [ "$sky" -lt 20 ] \
      || fail "the detail geometry did not change the sign, the post and the kerb alone: $sign $post $kerb $sky"
    read -r sign post kerb sky <<<"$(python3 "$support/png_regions.py" "$work/detail.png" "$work/nograss.png" $boxes)" \
      || fail "the pictures could not be compared"
    # The neon sign blinks on a clock of its own, so its box is left out of this comparison.
    [ "$kerb" -gt 100 ] && [ "$post" -lt 20 ] && [ "$sky" -lt 20 ] \
      || fail "the grass did not change the kerb alone: $sign $post $kerb $sky"
    ;;
  casters)
    # One view of three fighters, a second apart: with VORN_MERGE_CASTERS each character's
    # skinned pieces cast as one merged caster, and the shadows come out as the pieces' own.
    # (Leaving the merged casters undrawn changes about 1,300 pixels of this view.)
    mkdir -p "$APPDATA/TheVornRemastered"
    echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
    for merge in 0 1; do
      VORN_MERGE_CASTERS=$merge VORN_PREROLL_OFF=1 VORN_STAGE_TITLE=3d \
        VORN_DEBUG_CAMERA=1.5,3.5,2,0,0.3,5.5 "$exe" --state stage:stage1:max --windowed \
        --screenshot "$work/merge$merge.png" 22 >"$work/out$merge.txt" 2>&1
      code=$?
      cp "$work/out$merge.txt" "$work/out.txt"
      [ "$code" -eq 0 ] || fail "exit code $code, not 0 (merging $merge)"
      common_checks_without_shot
      [ -s "$work/merge$merge.png" ] || fail "no screenshot merge$merge.png"
    done
    ! grep -qF "modern: one shadow caster for " "$work/out0.txt" || fail "a merged caster without the switch"
    cp "$work/out1.txt" "$work/out.txt"
    grep -qE "modern: one shadow caster for 3 pieces of characters/max:body: [0-9]+ triangles" "$work/out.txt" \
      || fail "the hero's pieces were not merged"
    expect_line "modern: one shadow caster for 2 pieces of characters/grunt:body: "
    changed="$(python3 "$support/png_regions.py" "$work/merge0.png" "$work/merge1.png" 0,0,320,240)" \
      || fail "the pictures could not be compared"
    [ "$changed" -lt 20 ] || fail "the merged casters' shadows differ from the pieces' own in $changed pixels"
    ;;
  *)
    echo "usage: run_frames.sh sandbox|stage|cycle|perf|tour|tourfail|ids|storymap|sky|geometry|casters <exe>" >&2
    exit 2
    ;;
esac
echo "ok: $mode"
