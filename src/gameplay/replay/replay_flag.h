#pragma once
namespace vorn {
// True when VORN_RECORD is set and not empty (read once per process).
bool replayRecordingOn();
} // namespace vorn
