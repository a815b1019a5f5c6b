// A stand-in for the FidelityFX loader: its four entry points by name (or three, without
// ffxQuery), each refusing every call. The FSR 3 factory only loads it and looks them up.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) uint32_t ffxCreateContext(void*, const void*, const void*) { return 1; }
__attribute__((visibility("default"))) uint32_t ffxDestroyContext(void*, const void*) { return 1; }
__attribute__((visibility("default"))) uint32_t ffxDispatch(void*, const void*) { return 1; }
#ifndef FAKE_FFX_NO_QUERY
__attribute__((visibility("default"))) uint32_t ffxQuery(void*, void*) { return 1; }
#endif
}
