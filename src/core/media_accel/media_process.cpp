/*
 * Starts a child process, feeds it, reads from it and shuts it down without letting a wait freeze
 * the user interface for long. start sets up the channels once; after that write_all, read_exact,
 * read_some and wait_sliced work in short slices, and between slices SliceControl runs the pump
 * and is asked about Cancel. The static run is the simple path: start, one blocking wait, then the
 * exit status and captured text. State is shared through the QProcess and a few flags: a write
 * error is noted by a signal handler and looked at after each write step. The stop functions
 * escalate from a request to a kill, with a time limit on each wait.
 */
#include "core/media_accel/media_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <algorithm>
#include <climits>

#include "core/performance/performance.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace ov {

// The limits are read at the time of each wait, so a change through this reference takes effect
// from the next wait on.
MediaTimeLimits& media_time_limits() {
    static MediaTimeLimits limits;
    return limits;
}

SubprocessOptions subprocess_options() {
#ifdef Q_OS_WIN
    return {CREATE_NO_WINDOW, STARTF_USESHOWWINDOW, SW_HIDE};
#else
    return {};
#endif
}

// Invalid bytes become U+0000 and are then removed: the bytes 'a', 0xFF, 'b' give "ab". A genuine
// NUL in the text is lost in the same way.
QString decode_child_text(const QByteArray& bytes) {
    // An incomplete sequence at the end stays in the decoder's state: dropped too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInvalidToNull);
    QString text = decoder(bytes);
    text.remove(QChar(u'\0'));
    return text;
}

QString read_text_tail(QFileDevice& file, int limit) {
    if (limit <= 0 || !file.isOpen()) return {};
    file.flush();
    const qint64 size = file.size();
    // A character takes at most 4 bytes; a sequence cut at the start is dropped.
    const qint64 from = std::max<qint64>(0, size - static_cast<qint64>(limit) * 4);
    if (!file.seek(from)) return {};
    QString text = decode_child_text(file.read(size - from));
    // Text with short sequences decodes to more than `limit` characters, so the surplus is cut
    // from the front. Trimming comes last and can make the result shorter than the limit.
    if (text.size() > limit) text = text.right(limit);
    return text.trimmed();
}

// Works on the text of the path; the file need not exist. "-x.mp4" in "/films" becomes
// "/films/-x.mp4". Empty input returns early because Qt does not define absoluteFilePath for it.
QString absolute_media_path(const QString& path) {
    if (path.isEmpty()) return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void SliceControl::run_pump() {
    if (pump) {
        pump();
    } else {
        process_ui_events();
    }
    // The clock restarts after the pump has returned, so a slow pump is not due again at once.
    _since_pump.start();
}

void SliceControl::pump_when_due() {
    // The first call merely starts the clock. With the default 50 ms, calls 20 and 40 ms later do
    // nothing and one at 50 ms pumps.
    if (!_since_pump.isValid()) {
        _since_pump.start();
        return;
    }
    if (_since_pump.elapsed() >= pump_interval_ms) run_pump();
}

// A pipe whose write end becomes the child's standard output. Nothing drains
// it but the reads asked for, so the child waits when it is full.
struct MediaProcess::NativePipe {
#ifdef Q_OS_WIN
    HANDLE read = nullptr;
    HANDLE write = nullptr;

    bool open(qint64 capacity) {
        // TRUE makes both handles inheritable; the child needs that for the write end.
        SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const DWORD size = static_cast<DWORD>(std::clamp<qint64>(capacity, 0, INT_MAX));
        if (!CreatePipe(&read, &write, &attributes, size)) return false;
        // Only the write end goes to the child.
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
        return true;
    }
    // Start and the destructor both get here, so the handle is reset to make a second call
    // harmless.
    void close_write() {
        if (write) CloseHandle(write);
        write = nullptr;
    }
    ~NativePipe() {
        close_write();
        if (read) CloseHandle(read);
    }
#else
    // -1 marks a closed end, since 0 is a valid descriptor.
    int read = -1;
    int write = -1;

    bool open(qint64 capacity) {
        int fds[2];
#ifdef __linux__
        // Close-on-exec keeps both ends out of the started programs. The child still gets its
        // output, because the copies made by dup2 do not carry the flag.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
#else
        if (::pipe(fds) != 0) return false;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
        read = fds[0];
        write = fds[1];
#ifdef F_SETPIPE_SZ
        // A smaller pipe only means shorter reads. Beyond the system's limit for
        // unprivileged processes the request fails whole, leaving the default
        // 64 KiB: take the limit then.
        const int wanted = static_cast<int>(std::clamp<qint64>(capacity, 4096, INT_MAX));
        // The size is a wish: open succeeds whatever comes of it. If 4 MiB is wanted and the
        // system's limit is 1 MiB, the first request fails and the second asks for 1048576.
        if (::fcntl(write, F_SETPIPE_SZ, wanted) < 0) {
            QFile limit(QStringLiteral("/proc/sys/fs/pipe-max-size"));
            bool ok = false;
            const int most = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt(&ok) : 0;
            // When the limit is not below the wanted size, asking again would repeat the request
            // that just failed.
            if (ok && most > 0 && most < wanted) ::fcntl(write, F_SETPIPE_SZ, most);
        }
#else
        (void)capacity;
#endif
        ::fcntl(read, F_SETFL, ::fcntl(read, F_GETFL) | O_NONBLOCK);
        return true;
    }
    void close_write() {
        if (write >= 0) ::close(write);
        write = -1;
    }
    ~NativePipe() {
        close_write();
        if (read >= 0) ::close(read);
    }
#endif
};

MediaProcess::MediaProcess() {
    // The signal is emitted from inside QProcess's write and wait calls, so callers test
    // _write_failed after those. The flag is not reset: one write error marks the whole life of
    // the child.
    QObject::connect(&_process, &QProcess::errorOccurred, &_process, [this](QProcess::ProcessError error) {
        if (error == QProcess::WriteError) _write_failed = true;
    });
}

MediaProcess::~MediaProcess() {
    // The child is ended before the members go: _pipe and _errors are declared after _process and
    // so are destroyed before it, while a running child would still be using them.
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(media_time_limits().cancel_kill_wait_ms);
    }
}

bool MediaProcess::start(const QString& program, const QStringList& arguments, const Channels& channels) {
    if (_started) {
        _start_error = QStringLiteral("The process was started already");
        return false;
    }
    // Set before the checks below, so a failed start also uses up the object; another try needs a
    // new MediaProcess.
    _started = true;
    _channels = channels;
    // A relative program would be looked up on the search path.
    if (program.isEmpty() || !QDir::isAbsolutePath(program)) {
        _start_error = QStringLiteral("Not an absolute program path: %1").arg(program);
        return false;
    }
    _process.setProgram(program);
    _process.setArguments(arguments);
    // The null device gives a child that reads its input an immediate end. With channels.input,
    // QProcess's own pipe is left in place for write_all.
    if (!channels.input) _process.setStandardInputFile(QProcess::nullDevice());

    // Errors::Merge is handled within each output case, since it must follow wherever the output
    // goes; Discard and File are independent of it and come after the switch.
    const bool merge = channels.errors == Errors::Merge;
    switch (channels.output) {
        case Output::Discard:
            _process.setStandardOutputFile(QProcess::nullDevice());
            if (merge) _process.setStandardErrorFile(QProcess::nullDevice());
            break;
        case Output::Capture:
            if (merge) _process.setProcessChannelMode(QProcess::MergedChannels);
            break;
        case Output::Pipe:
            _pipe = std::make_unique<NativePipe>();
            if (!_pipe->open(channels.output_pipe_bytes)) {
                _pipe.reset();
                _start_error = QStringLiteral("The output pipe could not be opened");
                return false;
            }
            // Qt's own channel reads nothing; the pipe takes its place in the child.
            _process.setStandardOutputFile(QProcess::nullDevice());
            if (merge) _process.setStandardErrorFile(QProcess::nullDevice());
            break;
    }
    if (channels.errors == Errors::Discard) {
        _process.setStandardErrorFile(QProcess::nullDevice());
    } else if (channels.errors == Errors::File) {
        // QTemporaryFile gets its name when opened, so open() must come before fileName(). The
        // child writes through a handle of its own, this object is used for reading, and the file
        // is removed along with it.
        _errors = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("ombrevale-media-XXXXXX.log")));
        if (!_errors->open()) {
            _start_error = QStringLiteral("The error log could not be created: %1").arg(_errors->errorString());
            return false;
        }
        _process.setStandardErrorFile(_errors->fileName());
    }

#ifdef Q_OS_WIN
    const SubprocessOptions options = subprocess_options();
    // The raw handle is captured by value; it is valid because the modifier runs within
    // _process.start, before close_write.
    const HANDLE output = _pipe ? _pipe->write : nullptr;
    _process.setCreateProcessArgumentsModifier([options, output, merge](QProcess::CreateProcessArguments* arguments) {
        // The flags are added with |= to keep those Qt has set itself.
        arguments->flags |= options.creation_flags;
        arguments->startupInfo->dwFlags |= options.startup_flags;
        arguments->startupInfo->wShowWindow = static_cast<WORD>(options.show_window);
        // Puts the pipe in place of the null device chosen above. Without inheritHandles the
        // handle value would mean nothing in the child.
        if (output) {
            arguments->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
            arguments->startupInfo->hStdOutput = output;
            if (merge) arguments->startupInfo->hStdError = output;
            arguments->inheritHandles = true;
        }
    });
#else
    if (_pipe) {
        const int output = _pipe->write;
        // Runs in the child between fork and exec, after Qt has set up the standard channels, so
        // dup2 replaces the null device. Only async-signal-safe calls may be added here: no
        // allocation, no Qt.
        _process.setChildProcessModifier([output, merge] {
            ::dup2(output, STDOUT_FILENO);
            if (merge) ::dup2(output, STDERR_FILENO);
        });
    }
#endif

    _process.start(QIODevice::ReadWrite);
    const bool started = _process.waitForStarted();
    // The child holds its own copy; EOF comes when it lets go of it.
    if (_pipe) _pipe->close_write();
    if (!started) {
        _start_error = _process.errorString();
        // waitForStarted can also run out of time with the child still starting, so it is killed
        // rather than left behind.
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(media_time_limits().cancel_kill_wait_ms);
        }
        return false;
    }
    _running_once = true;
    return true;
}

// Tells whether input is open on this side; it does not look whether the child is still alive.
bool MediaProcess::has_input() const { return _running_once && _channels.input && !_input_closed; }

// QProcess notices an exit in its event handling or in a wait. The zero wait makes it look now, so
// the state is current even when no events run.
void MediaProcess::_poll() {
    if (_process.state() != QProcess::NotRunning) _process.waitForFinished(0);
}

bool MediaProcess::running() {
    _poll();
    return _process.state() != QProcess::NotRunning;
}

// Does not poll: the answer reflects the last wait or running() call, so one of those should come
// first.
int MediaProcess::return_code() const {
    if (!_running_once || _process.state() != QProcess::NotRunning) return -1;
    if (_process.exitStatus() == QProcess::CrashExit) {
#ifdef Q_OS_WIN
        return _process.exitCode();
#else
        // For a crash on Unix, exitCode holds the signal number: a child ended by signal 9 gives
        // -9, which cannot be mistaken for an ordinary exit status.
        return -_process.exitCode();
#endif
    }
    return _process.exitCode();
}

MediaProcess::WriteStatus MediaProcess::_after_write_failure(SliceControl& control) {
    // The child let go of its input: usually because it is ending.
    if (wait_sliced(media_time_limits().failure_exit_wait_ms, control, false) == WaitStatus::Finished)
        return WriteStatus::Exited;
    return WriteStatus::Broken;
}

MediaProcess::WriteStatus MediaProcess::write_all(const char* data, qint64 size, SliceControl& control) {
    if (!has_input()) return WriteStatus::NoInput;
    // A size of 0 skips the loop and gives Written.
    for (qint64 offset = 0; offset < size;) {
        if (_write_failed) return _after_write_failure(control);
        if (!running()) return WriteStatus::Exited;
        // A buffer of 2.5 MiB goes out as 1 MiB, 1 MiB and 0.5 MiB.
        const qint64 length = std::min(MEDIA_INPUT_CHUNK_BYTES, size - offset);
        const qint64 written = _process.write(data + offset, length);
        // The error flag is tested first: a write error can make write() fail as well, and it
        // leads to a more exact status than Refused.
        if (written <= 0) {
            if (_write_failed) return _after_write_failure(control);
            return running() ? WriteStatus::Refused : WriteStatus::Exited;
        }
        // QProcess keeps whatever it is given: the chunk goes into the pipe
        // before the next one is handed over.
        while (_process.bytesToWrite() > 0) {
            const bool progressed = _process.waitForBytesWritten(control.slice_ms);
            if (_write_failed) return _after_write_failure(control);
            if (_process.state() == QProcess::NotRunning) return WriteStatus::Exited;
            // After progress the pump runs at its interval, which keeps a fast transfer from being
            // slowed by events. Without progress the slice was spent waiting, so events run at
            // once.
            if (progressed) {
                control.pump_when_due();
            } else {
                control.run_pump();
            }
            // Polled after the pump, because the events just handled may be what set Cancel. Part
            // of the chunk may already have reached the child.
            if (control.is_cancelled()) return WriteStatus::Cancelled;
        }
        // Advances by what was accepted, which may be less than `length`; the next round sends the
        // rest.
        offset += written;
    }
    return WriteStatus::Written;
}

QString MediaProcess::close_input() {
    // Several shutdown steps call this, so a repeated call does nothing and gives an empty text,
    // even after a write error.
    if (!_channels.input || _input_closed) return {};
    _input_closed = true;
    if (_process.state() != QProcess::NotRunning) _process.closeWriteChannel();
    return _write_failed ? QStringLiteral("Broken pipe") : QString();
}

// Shared loop of read_exact and read_some. The buffer gets its full size up front and `finish`
// cuts it to the bytes received, so data read before a cancel, an end or a failure is still
// returned.
QByteArray MediaProcess::_read(qint64 count, bool exact, SliceControl& control, ReadStatus* status) {
    QByteArray out;
    auto finish = [&](qint64 got, ReadStatus result) {
        out.resize(got);
        if (status) *status = result;
        return out;
    };
    if (count <= 0) return finish(0, ReadStatus::Complete);
    if (!_pipe) return finish(0, ReadStatus::Failed);
    out.resize(count);
    qint64 got = 0;
    while (got < count) {
#ifdef Q_OS_WIN
        DWORD available = 0;
        // ReadFile would block on an empty pipe, so the loop peeks first. A broken pipe means that
        // the write ends are closed and the data is used up: the normal end of output.
        if (!PeekNamedPipe(_pipe->read, nullptr, 0, nullptr, &available, nullptr)) {
            return finish(got, GetLastError() == ERROR_BROKEN_PIPE ? ReadStatus::Ended : ReadStatus::Failed);
        }
        if (available > 0) {
            DWORD n = 0;
            // Asking for no more than is available lets ReadFile return at once.
            const DWORD want = static_cast<DWORD>(std::min<qint64>(available, count - got));
            if (!ReadFile(_pipe->read, out.data() + got, want, &n, nullptr)) return finish(got, ReadStatus::Failed);
            got += n;
            if (!exact) break;
            control.pump_when_due();
            if (control.is_cancelled()) return finish(got, ReadStatus::Cancelled);
            continue;
        }
        // Nothing yet: the wait on the child doubles as the slice.
        if (_process.state() == QProcess::NotRunning || !_process.waitForFinished(control.slice_ms)) {
            control.run_pump();
            if (control.is_cancelled()) return finish(got, ReadStatus::Cancelled);
        }
#else
        // The read end is non-blocking, so an empty pipe gives EAGAIN instead of a hang. A count
        // of 3 MiB takes at least three rounds with a 1 MiB pipe.
        const ssize_t n = ::read(_pipe->read, out.data() + got, static_cast<size_t>(count - got));
        if (n > 0) {
            got += n;
            if (!exact) break;
            control.pump_when_due();
            if (control.is_cancelled()) return finish(got, ReadStatus::Cancelled);
            continue;
        }
        // The kernel reports the end once no write end is open, which is why start closes its own
        // copy after launching the child.
        if (n == 0) return finish(got, ReadStatus::Ended);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return finish(got, ReadStatus::Failed);
        pollfd ready{_pipe->read, POLLIN, 0};
        const int polled = ::poll(&ready, 1, control.slice_ms);
        if (polled > 0) continue;  // data, or the end (the next read gives 0)
        // A poll interrupted by a signal is treated like an expired slice: the pump runs, Cancel
        // is polled and the loop tries again.
        if (polled < 0 && errno != EINTR) return finish(got, ReadStatus::Failed);
        control.run_pump();
        if (control.is_cancelled()) return finish(got, ReadStatus::Cancelled);
#endif
    }
    // Reached with the full count, or with fewer bytes when read_some left the loop after its
    // first successful read.
    return finish(got, ReadStatus::Complete);
}

QByteArray MediaProcess::read_exact(qint64 count, SliceControl& control, ReadStatus* status) {
    return _read(count, true, control, status);
}

QByteArray MediaProcess::read_some(qint64 max_bytes, SliceControl& control, ReadStatus* status) {
    return _read(max_bytes, false, control, status);
}

// Takes the bytes out of QProcess's buffer, so a later call gives just what has arrived since.
QByteArray MediaProcess::captured_output() { return _process.readAllStandardOutput(); }

QString MediaProcess::error_tail(int limit) { return _errors ? read_text_tail(*_errors, limit) : QString(); }

// Null unless started with Errors::File. The file stays owned by this object, so the pointer must
// not outlive it.
QFileDevice* MediaProcess::error_file() { return _errors.get(); }

bool MediaProcess::wait_finished(int timeout_ms) {
    if (_process.state() == QProcess::NotRunning) return true;
    // The state is tested again because waitForFinished also gives false when the child has
    // already ended.
    return _process.waitForFinished(timeout_ms) || _process.state() == QProcess::NotRunning;
}

MediaProcess::WaitStatus MediaProcess::wait_sliced(int timeout_ms, SliceControl& control, bool cancellable) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (_process.state() != QProcess::NotRunning) {
        // At least 1 ms: a zero slice would spin, and a negative one would make waitForFinished
        // wait without limit.
        int slice = std::max(1, control.slice_ms);
        if (timeout_ms >= 0) {
            const qint64 remaining = timeout_ms - elapsed.elapsed();
            if (remaining <= 0) return WaitStatus::TimedOut;
            // The last slice is shortened to the time left: a 50 ms limit with 20 ms slices waits
            // 20, 20 and 10. Time spent in the pump counts too.
            slice = static_cast<int>(std::min<qint64>(slice, remaining));
        }
        if (_process.waitForFinished(slice) || _process.state() == QProcess::NotRunning) break;
        control.run_pump();
        if (cancellable && control.is_cancelled()) return WaitStatus::Cancelled;
    }
    return WaitStatus::Finished;
}

void MediaProcess::terminate() {
    if (_process.state() == QProcess::NotRunning) return;
#ifdef Q_OS_WIN
    // A console program ignores the close request terminate() would post.
    close_input();
    _process.kill();
#else
    _process.terminate();
#endif
}

void MediaProcess::kill() {
    if (_process.state() != QProcess::NotRunning) _process.kill();
}

void MediaProcess::stop_after_cancel(SliceControl& control) {
    if (!running()) return;
    const MediaTimeLimits& limits = media_time_limits();
    terminate();
    // The waits here ignore Cancel: it is typically still set and would end them at once, leaving
    // the child running. With the default limits the two take up to 30 + 10 = 40 seconds.
    if (wait_sliced(limits.cancel_terminate_wait_ms, control, false) == WaitStatus::Finished) return;
    kill();
    wait_sliced(limits.cancel_kill_wait_ms, control, false);
}

void MediaProcess::stop_after_failure(SliceControl& control) {
    // The end of input comes first because it lets a child that is waiting for data finish by
    // itself. The three waits that follow add up to 3 + 5 + 5 = 13 seconds by default.
    close_input();
    if (!running()) return;
    const MediaTimeLimits& limits = media_time_limits();
    if (wait_sliced(limits.failure_exit_wait_ms, control, false) == WaitStatus::Finished) return;
    terminate();
    if (wait_sliced(limits.failure_terminate_wait_ms, control, false) == WaitStatus::Finished) return;
    kill();
    wait_sliced(limits.failure_kill_wait_ms, control, false);
}

// Meant for Discard or Capture. With Output::Pipe nothing would read the pipe during the wait, and
// a child that fills it would stall until the timeout.
MediaProcess::RunResult MediaProcess::run(const QString& program, const QStringList& arguments,
                                          const Channels& channels, int timeout_ms) {
    RunResult result;
    MediaProcess child;
    if (!child.start(program, arguments, channels)) return result;
    result.started = true;
    // While it waits, QProcess also collects captured output, so a long listing does not block the
    // child on a full pipe.
    result.finished = child.wait_finished(timeout_ms);
    // A child that ran out of time reports neither exit status nor partial output: return_code
    // stays -1 and output empty.
    if (!result.finished) {
        child.kill();
        child.wait_finished(media_time_limits().cancel_kill_wait_ms);
        return result;
    }
    result.return_code = child.return_code();
    if (channels.output == Output::Capture) result.output = child.captured_output();
    return result;
}

}  // namespace ov
