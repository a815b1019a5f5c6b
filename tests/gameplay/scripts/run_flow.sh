#!/usr/bin/env bash
# The game flow from the first stage on, headless and without enemies: each stage plays to
# its end and hands over to the next, a stage followed by a chapter hands over to that
# chapter's story screen, which (under VORN_AUTOPLAY, at a fixed frame step) tells its
# chapter and hands over to the next stage, up to the last one.
#   run_flow.sh <exe>
set -uo pipefail
exe="$1"
. "$(dirname "${BASH_SOURCE[0]}")/../../support/exe_run.sh"

VORN_FIXEDDT=0.025 VORN_SIMSTEPS=8 VORN_NO_ENEMIES=1 VORN_QUIT_AFTER=stage6b VORN_AUTOPLAY=1 VORN_FRAME_DT=0.025 \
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
    # The last stage ends the run (VORN_QUIT_AFTER) before its chapter.
    if [ "$id" != stage6b ]; then
      expect_line "[info ] story: chapter $chapter ("
    fi
    chapter=$((chapter + 1))
  fi
done
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
echo "ok: the flow from stage1 to stage6b"
