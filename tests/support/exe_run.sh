# Sourced by the scripts that run a real executable of the game: a private work folder
# (removed on exit) as the working directory and the settings folder, no sound device, and
# the failure and log-line helpers. Output goes to $work/out.txt, errors to $work/err.txt
# when the script keeps them apart.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export APPDATA="$work/config"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
cd "$work"
touch "$work/out.txt" "$work/err.txt"

fail() {
  echo "FAILED: $*"
  echo "---- log ----"
  cat "$work/out.txt" "$work/err.txt"
  exit 1
}
expect_line() { grep -qF -- "$1" "$work/out.txt" || fail "no line \"$1\""; }
# Material maps uncompressed unless a script asks for its cache: llvmpipe samples BPTC
# (BC7) textures many times slower than RGBA8 ones (a 320x240 modern stage1 frame 3.5 s
# against 0.23 s), which the runs that do not test the map cache need not pay.
export VORN_MATERIAL_BC7="${VORN_MATERIAL_BC7:-0}"
# How long one modern run of the game may take before it counts as held. Its first frame
# compiles every scene program at its first draw on llvmpipe: a minute or two on a quiet
# machine, several more on an 8-core one running the other tests beside it. A held run never
# ends, so the bound only has to be far above a slow one.
modern_bound=600
