#pragma once
// Where code is: the frames of the calling thread and, for an address, the module that holds
// it and the function's name. Made for crash reports: after prepareCodeLocations has run
// (outside any handler), captureFrames and locateCode allocate nothing and take no lock, so a
// signal handler may call them.
#include <cstddef>
#include <cstdint>

namespace vorn::platform {

// Loads the unwinder and maps the executable's symbol table, once; later calls do nothing.
void prepareCodeLocations();

// The return addresses of the calling thread's frames, innermost first, at most `max`. When
// `startPc` is not 0 and is among them, the frames before it (the handler's own) are left out,
// so the first one is the instruction that faulted.
int captureFrames(uintptr_t* frames, int max, uintptr_t startPc);

struct CodeLocation {
    char module[128] = {};      // the module's file name without its folder; "?" when none holds it
    uintptr_t base = 0;         // the module's load address (0 with "?"): address - base is its offset
    char symbol[512] = {};      // the function's name, demangled when that can be done; empty when unknown
    uintptr_t displacement = 0; // address - the function's start
};

// `returnAddress`: the address follows a call (every frame but a faulting one), so the call
// itself is looked up.
void locateCode(uintptr_t address, bool returnAddress, CodeLocation& out);

} // namespace vorn::platform
