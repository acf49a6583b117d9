#pragma once
// The crash recorder: every error that ends the process or one of our worker
// threads lands in the crash log before the usual handling runs.

#include <exception>
#include <utility>

#include "core/runtime_health/crash_log.h"

namespace ov {

// Replaces the terminate handler with one that records the current exception
// and then calls the handler installed before it. Installing twice is a no-op.
void install_exception_recording();

// Records fatal signals (segmentation fault, bus error, arithmetic and illegal
// instruction, abort) with async-signal-safe calls only, then lets the
// previous disposition end the process. An abort that follows a recorded end
// (an uncaught exception, a fatal Qt message) adds no record. Installing twice
// is a no-op.
void install_fatal_signal_recording();

// Records Qt's fatal messages (qFatal) before Qt aborts; every message still
// reaches the handler installed before. Installing twice is a no-op.
void install_fatal_message_recording();

// Records an error once: a later call for the same exception object on the
// same thread (the terminate handler after run_recorded) writes nothing.
CrashRecordResult record_exception_once(std::exception_ptr error) noexcept;

// Runs the body of one of our worker threads; an error escaping it is recorded
// and passed on unchanged.
template <class Body>
decltype(auto) run_recorded(Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        record_exception_once(std::current_exception());
        throw;
    }
}

}  // namespace ov
