#!/usr/bin/env bash
# Records the bots walking a hero through the sample stage1, then plays the recording back
# with the capture on: the video must hold exactly the frames the playback captured, at the
# window's size, and the sound file beside it a header that matches its samples, which are not
# silent (the stage's music plays from its start); then a pipe for the video ends the run at
# once. Two frames are kept as pictures when a folder is given.
#   run_replay_capture.sh <exe> [folder for the two frames]
set -uo pipefail
exe="$1"
keep="${2:-}"
. "$(dirname "${BASH_SOURCE[0]}")/../support/exe_run.sh"
frames=90
printf '{"renderPipeline": "classic", "fullscreen": false, "windowWidth": 480, "windowHeight": 270, "musicVolume": 10}' \
  >"$work/settings.json"
run() { timeout 240 "$exe" --settings "$work/settings.json" --pipeline classic --state stage:stage1:max >"$work/out.txt" 2>&1; }

VORN_NO_ENEMIES=1 VORN_SEED=1 VORN_AUTOPLAY=1 VORN_RECORD="$work/rec" VORN_PLAYERS=max VORN_SIMSTEPS=1 run
code=$?
[ "$code" -eq 0 ] || fail "autoplay: exit code $code, not 0"
shopt -s nullglob
files=("$work/rec/"*"_stage1_max.vornrec.json")
[ "${#files[@]}" -eq 1 ] || fail "not one recording: $(ls "$work/rec" 2>&1)"

mkdir -p "$work/a folder"
out="$work/a folder/it's \"out\".mp4"
VORN_NO_ENEMIES=1 VORN_REPLAY="${files[0]}" VORN_PLAYERS=max VORN_CAPTURE="$out" VORN_CAPTURE_FRAMES=$frames run
code=$?
[ "$code" -eq 0 ] || fail "replay with capture: exit code $code, not 0"
expect_line "[info ] capture: 480x270 from here on: "
expect_line "[info ] VORN_CAPTURE_FRAMES: $frames frames captured, quitting"
expect_line "[info ] capture: $frames frames (1.50 s), $((frames * 800)) sound samples, ffmpeg exit 0"
! grep -qF "diverged" "$work/out.txt" || fail "the playback diverged"
[ -s "$out" ] || fail "no video at $out"
probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height \
  -of csv=p=0 "$out")
[ "$probe" = "480,270,$frames" ] || fail "ffprobe says \"$probe\", not 480,270,$frames"

python3 - "$out.wav" "$frames" <<'PY' || fail "the sound file does not hold what its header says"
import array, struct, sys
data = open(sys.argv[1], "rb").read()
frames = int(sys.argv[2])
riff, size, wave = struct.unpack("<4sI4s", data[:12])
assert riff == b"RIFF" and wave == b"WAVE", "not a WAV file"
assert size == len(data) - 8, f"RIFF size {size}, file {len(data)}"
fmt_tag, channels, rate = struct.unpack("<HHI", data[20:28])
assert (fmt_tag, channels, rate) == (3, 2, 48000), f"format {fmt_tag}, {channels} channels, {rate} Hz"
assert data[36:40] == b"data", "no data chunk after the format"
(payload,) = struct.unpack("<I", data[40:44])
assert payload == len(data) - 44 == frames * 800 * 2 * 4, f"data {payload}, file {len(data)}"
samples = array.array("f")
samples.frombytes(data[44:])
loudest = max(abs(s) for s in samples)
assert loudest > 0.01, f"silent: the loudest sample is {loudest}"
print(f"sound: {len(samples) // 2} sample frames, loudest {loudest:.3f}")
PY

# The capture's output a pipe nobody reads (the encoder would wait on it for good, and the game
# behind the encoder): refused before the encoder starts, and the run ends at once, failed.
mkfifo "$work/pipe.mp4" || fail "no pipe"
VORN_NO_ENEMIES=1 VORN_REPLAY="${files[0]}" VORN_PLAYERS=max VORN_CAPTURE="$work/pipe.mp4" run
code=$?
[ "$code" -ne 124 ] || fail "replay with a pipe for its video: the run was held"
[ "$code" -eq 1 ] || fail "replay with a pipe for its video: exit code $code, not 1"
expect_line "[ERROR] capture: cannot write $work/pipe.mp4 (not a regular file)"
! grep -qF "from here on" "$work/out.txt" || fail "the encoder was started"
[ -p "$work/pipe.mp4" ] && [ ! -e "$work/pipe.mp4.wav" ] || fail "the pipe replaced, or a sound file written"

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  for n in 10 80; do
    ffmpeg -v error -y -i "$out" -vf "select=eq(n\,$n)" -frames:v 1 "$keep/capture_frame$n.png" ||
      fail "ffmpeg could not extract frame $n"
  done
fi
echo "ok: $frames frames of the replay captured at 480x270 with their sound"
