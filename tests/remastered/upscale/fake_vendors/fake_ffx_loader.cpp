// A stand-in for the FidelityFX loader: its four entry points by name (or three, without
// ffxQuery), each refusing every call and saying it was called. The FSR 3 backend loads it,
// looks them up and keeps it loaded for its life.
#include <cstdint>

#include "fake_calls.h"

FAKE_LIBRARY("ffx loader")

FAKE_EXPORT uint32_t ffxCreateContext(void*, const void*, const void*) {
    fakeCall("ffxCreateContext");
    return 1;
}
FAKE_EXPORT uint32_t ffxDestroyContext(void*, const void*) {
    fakeCall("ffxDestroyContext");
    return 1;
}
FAKE_EXPORT uint32_t ffxDispatch(void*, const void*) {
    fakeCall("ffxDispatch");
    return 1;
}
#ifndef FAKE_FFX_NO_QUERY
FAKE_EXPORT uint32_t ffxQuery(void*, void*) {
    fakeCall("ffxQuery");
    return 1;
}
#endif
