// A stand-in for the DLSS library: NGX loads it from the feature path as it starts, so all
// the DLSS backend does with it is load it; the stand-in says when it is loaded and unloaded.
#include "fake_calls.h"

FAKE_LIBRARY("dlss")
