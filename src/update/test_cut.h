#pragma once
// Where a test may end the process in the middle of a download or an install, to show that
// every cut is finished or undone at the next start. Only builds with VORN_TEST_HOOKS have
// the switch (VORN_UPDATE_CUT_AFTER, "n" or "step:n"); elsewhere the calls do nothing.
namespace vorn::update {

#if VORN_TEST_HOOKS
// Counts one more pass of step; ends the process with exit code 3 on the pass the switch names.
// A bare number names the step "move" (one written file of an install put in place).
void testCut(const char* step);
#else
inline void testCut(const char*) {}
#endif

} // namespace vorn::update
