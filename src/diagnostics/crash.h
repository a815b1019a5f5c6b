#pragma once
// Crash handlers: a fatal fault anywhere in the process leaves a line that names it and a
// trace of the faulting thread's frames in the log ("crash: ..." lines), and a text dump of
// the same with the registers and the memory map. The report runs once per process, inside
// the fault, and never allocates or blocks.
#include <string>

namespace vorn {

namespace platform {
struct CrashEvent;
}

// Installs the handlers with the dump file's path (at most 259 characters kept; "crash.dmp"
// when empty). The dump's folder is opened now: a dump in a folder that does not exist is
// not written. An earlier dump is never overwritten: the report takes the first free name
// of "name.dmp", "name.2.dmp" ... "name.9.dmp".
void installCrashHandlers(const std::string& dumpPath);

// The report itself, as the handlers call it: one of the two is given, the fault or, for
// the cases without one (abort, terminate, a pure virtual call), the message.
void writeCrashReport(const platform::CrashEvent* fault, const char* message);

// The name of a fault: "access violation", "integer division by zero", ... "exception".
const char* crashFaultName(int signal, int code, bool stackOverflow);

} // namespace vorn
