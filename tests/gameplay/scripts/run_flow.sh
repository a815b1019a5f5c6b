#!/usr/bin/env bash
# The game flow from the first stage on, headless and without enemies: each stage plays to
# its end and hands over to the next, a stage followed by a chapter hands over to that
# chapter's story screen. A build without the story screen ends there, saying so; one with it
# plays on to the last stage.
#   run_flow.sh <exe>
set -uo pipefail
exe="$1"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"

VORN_FIXEDDT=0.025 VORN_SIMSTEPS=8 VORN_NO_ENEMIES=1 VORN_QUIT_AFTER=stage6b \
  timeout 900 "$exe" --pipeline classic --state stage:stage1:max >"$work/out.txt" 2>"$work/err.txt"
code=$?
order=(stage1 stage1b stage2 stage2b stage3 stage3b stage3c stage4 stage4b stage4c stage5 stage5b stage6 stage6b)
chapter=0
for id in "${order[@]}"; do
  expect_line "[info ] stage $id loaded:"
  case "$id" in
  stage1b | stage2b | stage3c | stage4c | stage5b | stage6b) result=4 ;;
  *) result=1 ;;
  esac
  expect_line "[info ] flow: $id ended with result $result"
  if [ "$result" -eq 4 ]; then
    if grep -qF "state 'story:$chapter' cannot be made" "$work/err.txt"; then
      [ "$code" -le 1 ] || fail "exit code $code"
      echo "ok: the flow up to $id and its chapter $chapter (this build has no story screen)"
      exit 0
    fi
    chapter=$((chapter + 1))
  fi
done
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
echo "ok: the flow from stage1 to stage6b"
