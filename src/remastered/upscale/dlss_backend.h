#pragma once
// What the DLSS backend decides by itself around NGX's records: the render preset it asks for,
// how it reads NGX's result codes and capability values, the feature's creation flags and the
// description of a prepared feature. The backend itself is made by makeDlss.
#include <cstdint>
#include <string>
#include <string_view>

#include "remastered/upscale/bridged_backend.h"

namespace vorn::remastered::upscale {

// The render preset a VORN_DLSS_PRESET text asks for: an upper-case J, K, L or M as its first
// character gives that letter's place in the alphabet (10 to 13); anything else, and no text,
// 0 (NGX's own choice).
int dlssPresetOf(const char* text);
// The run's preset (the switch is read once).
int dlssPreset();

// An NGX result code whose top twelve bits are 0xBAD is a failure; every other code succeeds.
bool ngxFailed(uint32_t code);
// "{call} failed ({code:#x})".
std::string ngxFailure(std::string_view call, uint32_t code);
// NGX's generic failure: what a kept result holds until NGX answers.
inline constexpr uint32_t kNgxFailure = 0xBAD00000u;

// Why DLSS cannot run on this GPU, from NGX's "SuperSampling.Available" and
// "SuperSampling.NeedsUpdatedDriver" capability values; empty when it can.
std::string dlssUnavailableReason(int available, int needsUpdatedDriver);

// The DLSS feature's creation flags: high-dynamic-range colour input, motion vectors at the
// render resolution, automatic exposure.
inline constexpr uint32_t kDlssCreationFlags = 0x1 | 0x2 | 0x40;

// "DLSS 310.9.16 {quality} ({w}x{h} to {W}x{H}) on {device}", and ", preset {letter}" after it
// for a preset other than 0.
std::string dlssDescription(const QualityStep& step, const PrepareSizes& sizes, std::string_view device, int preset);

} // namespace vorn::remastered::upscale
