#!/usr/bin/env bash
# Runs the real game's modern stage1 on a private copy of the generated sample data (320x240,
# a few frames at a fixed step) and checks what its material maps' cache does:
#   run_map_cache.sh cache <exe>     a first run makes every map's file, a second reads them
#                                    all with the same picture; then a changed PNG remakes just
#                                    its map, and truncated, empty, foreign, old, folder,
#                                    linked-out and lying (a gigabyte's header for a small PNG)
#                                    cache files are each told and their maps made from their
#                                    PNGs, nothing written outside the cache folder
#   run_map_cache.sh readonly <exe>  a cache folder no one may write to: told, maps made
#   run_map_cache.sh full <exe>      a cache folder on a full file system (a private mount;
#                                    skipped where this cannot be made): told, maps made
# (Each modern run costs its first frame's shader compile on llvmpipe: the runs are few.)
set -uo pipefail
mode="$1"
exe="$2"
support="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)"
. "$support/exe_run.sh"
export VORN_FRAME_DT=0.1 VORN_PIPELINE_DT=0.1 VORN_SEED=3
unset VORN_MATERIAL_BC7 # the maps through their cache, BC7 where the driver takes BPTC
# No grid of reflection probes: each of its probes draws the stage six times more with the
# BC7 maps, which llvmpipe samples slowly, and the runs here are about the maps alone.
export VORN_PROBE_GRID_OFF=1

# The game runs from a folder of its own, with the sample data copied beside it (the cache is
# written beside the asset root): a hard link of the executable when the file system allows.
game="$work/game"
mkdir -p "$game"
ln "$exe" "$game/vorn" 2>/dev/null || cp "$exe" "$game/vorn"
cp -a "$(dirname "$exe")/data" "$game/data"
remaster="$game/data/TheVornRemastered"
rm -rf "$remaster/build" # what other runs cached beside the shared sample data
cache="$remaster/build/cache/materials_bc7"
materials="$remaster/assets/materials"
mkdir -p "$APPDATA/TheVornRemastered"
echo '{"windowWidth": 320, "windowHeight": 240}' >"$APPDATA/TheVornRemastered/settings.json"
sets=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["materials"]))' "$materials/index.json")
maps=$((sets * 3))

# run <name> [environment...]: stage1 for 6 frames; its log in $work/<name>.txt, its last
# frame in $work/<name>.png, and every file it wrote in $work/<name>.trace.
run() {
  local name="$1"
  shift
  env "$@" VORN_FILE_TRACE="$work/$name.trace" "$game/vorn" --state stage:stage1:max --windowed \
    --screenshot "$work/$name.png" 6 >"$work/$name.txt" 2>&1
  local code=$?
  cp "$work/$name.txt" "$work/out.txt"
  [ "$code" -eq 0 ] || fail "$name: exit code $code, not 0"
  ! grep -qF "fatal:" "$work/$name.txt" || fail "$name: an error escaped"
  ! grep -qF "GL error" "$work/$name.txt" || fail "$name: a GL error"
  [ -s "$work/$name.png" ] || fail "$name: no screenshot"
}
# counts <name> <from the cache> <made now>: the stage's line of its maps.
counts() {
  grep -qE "modern: stage stage1: materials ready in [0-9]+ ms; since its loading began $2 maps from the cache, $3 made now \(" \
    "$work/$1.txt" || fail "$1: not $2 maps from the cache and $3 made now: $(grep -F 'materials ready' "$work/$1.txt")"
}
# Nothing written outside the cache folder but the run's own files (settings, log, screenshot)
# and the mesh caches beside it (the levels of detail and shadow proxies of heavy skinned parts).
writes_only_in_cache() {
  python3 - "$work/$1.trace" "$cache" "$APPDATA" "$work/$1.png" >"$work/check.txt" 2>&1 <<'EOF' ||
import os, re, sys
trace, cache, settings, shot = sys.argv[1:5]
caches = os.path.dirname(os.path.realpath(cache))
allowed = [os.path.realpath(cache) + "/", os.path.realpath(settings) + "/"]
allowed += [os.path.join(caches, mesh) + "/" for mesh in ("character_lods", "shadow_proxies")]
bad = []
for line in open(trace):
    kind, path = line.rstrip("\n").split(" ", 1)
    if kind != "W":
        continue
    real = os.path.realpath(path)
    # The screenshot is written through a new file beside it that then takes its name; the
    # driver's shader cache is the driver's own.
    picture = os.path.realpath(shot)
    if real == picture or re.fullmatch(re.escape(picture) + r"\.[0-9a-f]+\.tmp", real) \
            or "mesa" in real.lower() and "cache" in real.lower():
        continue
    if not any(real.startswith(a) for a in allowed):
        bad.append(path)
if bad:
    print("written outside the cache folder: " + ", ".join(bad))
    sys.exit(1)
EOF
    fail "$1: $(cat "$work/check.txt")"
}
same_picture() {
  python3 - "$support" "$work/$1.png" "$work/$2.png" >"$work/check.txt" 2>&1 <<'EOF' || fail "$1 and $2 differ: $(cat "$work/check.txt")"
import sys
sys.path.insert(0, sys.argv[1])
from png_pixels import pixels
wa, ha, _, a = pixels(sys.argv[2])
wb, hb, _, b = pixels(sys.argv[3])
assert (wa, ha) == (wb, hb), "sizes"
worst = max(abs(x - y) for x, y in zip(a, b))
mse = sum((x - y) ** 2 for x, y in zip(a, b)) / len(a)
print("largest channel difference", worst, "mean squared", round(mse, 3))
assert mse < 4 and worst <= 48, "more than the BC7 error"
EOF
}

case "$mode" in
  cache)
    run first
    counts first 0 "$maps"
    grep -qE "materials ready in .* [1-9][0-9]* uncompressed" "$work/first.txt" || fail "no map kept uncompressed"
    for dds in "$cache"/*/albedo.dds "$cache"/*/packed_nh.dds "$cache"/*/packed_orms.dds; do
      [ -s "$dds" ] || fail "no cache file $dds"
    done
    [ "$(find "$cache" -name '*.dds' | wc -l)" -eq "$maps" ] || fail "not $maps cache files"
    ! find "$cache" -name '*.tmp' | grep -q . || fail "temporary files left in the cache folder"
    writes_only_in_cache first
    run second
    counts second "$maps" 0
    ! grep -q "WARN.*materials:" "$work/second.txt" || fail "a warning: $(grep "WARN.*materials:" "$work/second.txt")"
    same_picture first second
    # A changed PNG, and six damaged or foreign cache files of maps whose PNGs stay.
    python3 - "$materials/metal/albedo.png" <<'EOF'
import sys, zlib, struct
path = sys.argv[1]
data = open(path, "rb").read()
w, h = struct.unpack(">II", data[16:24])
row = b"\x00" + bytes([200, 40, 40, 255]) * w
raw = zlib.compress(row * h)
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")
open(path + ".new", "wb").write(png)
EOF
    mv "$materials/metal/albedo.png.new" "$materials/metal/albedo.png"
    python3 - "$cache" "$materials" <<'EOF'
import os, struct, sys
cache, materials = sys.argv[1:3]
def stamp(png):
    st = os.stat(png)
    return st.st_size, st.st_mtime_ns // 100 + 116444736000000000
def header(version, tag=b"RGBC", w=64, h=64, mips=7, source=(0, 0)):
    b = bytearray(148)
    b[0:4] = b"DDS "
    struct.pack_into("<IIIII", b, 4, 124, 0xA1007, h, w, 2048)
    struct.pack_into("<I", b, 28, mips)
    b[32:36] = tag
    struct.pack_into("<IQq", b, 36, version, *source)
    struct.pack_into("<II", b, 76, 32, 4)
    b[84:88] = b"DX10"
    struct.pack_into("<IIIII", b, 128, 98, 3, 0, 1, 0)
    return bytes(b)
# Made from this very PNG, but cut short.
open(cache + "/wall/albedo.dds", "wb").write(header(2, source=stamp(materials + "/wall/albedo.png")) + b"\0" * 100)
open(cache + "/wall/packed_nh.dds", "wb").write(b"")
open(cache + "/floor/albedo.dds", "wb").write(header(2, b"XXXX") + b"\0" * 2800)
open(cache + "/floor/packed_nh.dds", "wb").write(header(1) + b"\0" * 2800)
# Made from this very PNG by its stamp, but its header lies: one level of 16384 x 16384 RGBA8,
# a gigabyte (a sparse file), for a PNG of a few dozen texels a side.
png = materials + "/metal/packed_orms.png"
lie = bytearray(header(2, w=16384, h=16384, mips=1, source=stamp(png)))
struct.pack_into("<I", lie, 56, 1)    # a linear map, as the packed maps are
struct.pack_into("<I", lie, 128, 28)  # RGBA8
with open(cache + "/metal/packed_orms.dds", "wb") as f:
    f.write(lie)
    f.truncate(148 + 16384 * 16384 * 4)
w, h = struct.unpack(">II", open(png, "rb").read()[16:24])
open(cache + "/../lie.txt", "w").write("%dx%d" % (w, h))
EOF
    rm "$cache/metal/packed_nh.dds"
    mkdir "$cache/metal/packed_nh.dds"
    echo "keep" >"$work/outside.dds"
    rm "$cache/crate/albedo.dds"
    ln -s "$work/outside.dds" "$cache/crate/albedo.dds"
    (cd "$cache" && find . -name '*.dds' -type f -exec md5sum {} + | sort -k2) >"$work/before.sums"
    run third
    counts third $((maps - 8)) 8
    expect_line "materials: $cache/wall/albedo.dds is cut short inside its level data: made again from its PNG"
    expect_line "materials: $cache/wall/packed_nh.dds is empty: made again from its PNG"
    expect_line "materials: $cache/floor/albedo.dds is not a map cache file: made again from its PNG"
    expect_line "materials: $cache/floor/packed_nh.dds is of version 1, not 2: made again from its PNG"
    expect_line "materials: $cache/metal/packed_nh.dds is a folder: made again from its PNG; cannot write $cache/metal/packed_nh.dds"
    expect_line "materials: $cache/crate/albedo.dds leads out of the cache folder: made from its PNG, not kept"
    expect_line "materials: $cache/metal/packed_orms.dds says 16384x16384, not its PNG's $(cat "$cache/../lie.txt"): made again from its PNG"
    [ "$(grep -c "WARN.*materials:" "$work/third.txt")" -eq 7 ] || fail "not seven warnings of the cache"
    [ "$(cat "$work/outside.dds")" = "keep" ] || fail "the file outside the cache folder was written"
    [ -L "$cache/crate/albedo.dds" ] || fail "the link was replaced"
    [ -d "$cache/metal/packed_nh.dds" ] || fail "the folder was replaced"
    writes_only_in_cache third
    # Just the changed PNG's file and the four damaged ones were written again.
    (cd "$cache" && find . -name '*.dds' -type f -exec md5sum {} + | sort -k2) >"$work/after.sums"
    changed=$(diff "$work/before.sums" "$work/after.sums" | grep '^>' | awk '{print $3}' | sort | tr '\n' ' ')
    [ "$changed" = "./floor/albedo.dds ./floor/packed_nh.dds ./metal/albedo.dds ./metal/packed_orms.dds ./wall/albedo.dds ./wall/packed_nh.dds " ] ||
      fail "cache files written again: $changed"
    ;;
  readonly)
    mkdir -p "$cache"
    chmod 0555 "$cache"
    run readonly
    chmod 0755 "$cache"
    counts readonly 0 "$maps"
    expect_line "materials: cannot write $cache/wall/albedo.dds ("
    [ -z "$(ls -A "$cache")" ] || fail "written into the read-only cache folder: $(ls -A "$cache")"
    writes_only_in_cache readonly
    ;;
  full)
    mkdir -p "$cache"
    if ! unshare -m true 2>/dev/null; then
      echo "skipped: no private mount for a full file system here (unshare -m)"
      exit 0
    fi
    # A 16 KiB file system, nearly filled: most maps' files do not fit.
    unshare -m bash -c '
      mount -t tmpfs -o size=16k tmpfs "$1" || exit 77
      head -c 12288 /dev/zero >"$1/filler" 2>/dev/null
      "$2" --state stage:stage1:max --windowed --screenshot "$3/full.png" 6
      code=$?
      find "$1" -name "*.tmp" >"$3/full.tmp-files"
      exit $code' _ "$cache" "$game/vorn" "$work" >"$work/full.txt" 2>&1
    code=$?
    cp "$work/full.txt" "$work/out.txt"
    if [ "$code" -eq 77 ]; then
      echo "skipped: a tmpfs cannot be mounted here"
      exit 0
    fi
    [ "$code" -eq 0 ] || fail "full: exit code $code, not 0"
    [ -s "$work/full.png" ] || fail "full: no screenshot"
    counts full 0 "$maps"
    grep -qE "materials: cannot write $cache/[a-z]+/[a-z_]+\.dds \(write failed: No space left on device\)" \
      "$work/full.txt" || fail "no warning of the full cache folder"
    [ ! -s "$work/full.tmp-files" ] || fail "temporary files left: $(cat "$work/full.tmp-files")"
    ;;
  *)
    echo "usage: run_map_cache.sh cache|readonly|full <exe>" >&2
    exit 2
    ;;
esac
echo "ok: $mode"
