#pragma once
// The crash recorder: every fatal error of the process (an uncaught exception reaching
// std::terminate, or one of the signals SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) is
// appended as one JSON line to `.quill/telemetry/crash.jsonl` under the data root before
// the handler that was installed earlier runs, so the usual report is unchanged.

#include <source_location>
#include <string_view>

namespace quill::crash {

// Installs the recorder in place of the current terminate handler and fatal-signal
// actions, keeping them to pass each error on. Call it first at start-up, before other
// threads exist; later calls do nothing.
void install_crash_recorder();

// Takes the fatal signals back from any handler installed after the recorder's (the web
// engine installs its own, without a signal stack, so a stack overflow would go
// unrecorded), keeping that handler to pass each signal on to. Cheap when the recorder
// is still first; does nothing before install_crash_recorder.
void keep_crash_recorder_first();

// Works out the crash log's place from the data root again. Call it once the data root
// has been stored: until then the recorder writes under the development fallback root,
// or nowhere when there is none.
void refresh_crash_log_path();

// Records a fatal error that the application reports itself before it ends with a
// failure status instead of a signal (start-up failures), with the place that reports it.
void record_fatal_error(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace quill::crash
