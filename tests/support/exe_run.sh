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
