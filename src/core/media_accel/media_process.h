#pragma once
// MediaProcess: the one way this program runs FFmpeg and ffprobe. A child is
// started by its absolute path with an argument list (never through a shell),
// without a console window on Windows. Its standard input takes data in 1 MiB
// chunks, each written before the next is given; its standard output can be a
// bounded native pipe read in exact counts; its error output can go into a
// temporary file, so a chatty child never blocks while it is being fed.
//
// Waits come in two kinds. The probes block for a bounded time and run no
// events. The loops of an export or import wait in short slices instead: after
// each slice that found the child busy, the pump runs (process_ui_events) and
// Cancel is polled, so the progress dialog stays responsive however long the
// child takes, and Cancel ends the wait.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class QFileDevice;
class QTemporaryFile;

namespace ov {

// A failure of a media operation; what() is the text shown to the user.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Time limits of the media children, in ms: the named values, which tests may
// lower (restore them afterwards).
struct MediaTimeLimits {
    int hwaccels_listing_ms = 8000;
    int encoders_listing_ms = 12000;
    int encoder_test_ms = 12000;
    int decode_test_ms = 15000;
    // Shutdown after a failure: the wait for the child to end by itself, then
    // after terminate, then after kill.
    int failure_exit_wait_ms = 3000;
    int failure_terminate_wait_ms = 5000;
    int failure_kill_wait_ms = 5000;
    // Shutdown after a cancel: the wait after terminate, then after kill.
    int cancel_terminate_wait_ms = 30000;
    int cancel_kill_wait_ms = 10000;
};
MediaTimeLimits& media_time_limits();

// Bytes handed to a child's standard input at a time.
inline constexpr qint64 MEDIA_INPUT_CHUNK_BYTES = 1 << 20;
// What a native output pipe is asked to hold (the system may give less).
inline constexpr qint64 MEDIA_OUTPUT_PIPE_BYTES = 1 << 20;

// The start options of every media child. On Windows: the creation flag
// CREATE_NO_WINDOW and start-up information with STARTF_USESHOWWINDOW and
// wShowWindow 0, so no console window shows. Elsewhere there are none.
struct SubprocessOptions {
    std::uint32_t creation_flags = 0;
    std::uint32_t startup_flags = 0;
    int show_window = 0;
    bool empty() const { return creation_flags == 0 && startup_flags == 0; }
};
SubprocessOptions subprocess_options();

// A child's text: UTF-8 with undecodable bytes dropped.
QString decode_child_text(const QByteArray& bytes);

// The last `limit` characters of a text file, decoded as decode_child_text
// does and trimmed; empty on any failure. Only the file's tail is read.
QString read_text_tail(QFileDevice& file, int limit);

// An absolute, cleaned path for a file handed to FFmpeg or ffprobe, so that
// no value can be taken as an option or a protocol; empty stays empty.
QString absolute_media_path(const QString& path);

// How a sliced wait keeps the window alive. Both functions may be empty:
// never cancelled; process_ui_events as the pump.
class SliceControl {
public:
    SliceControl() = default;
    explicit SliceControl(std::function<bool()> cancelled, std::function<void()> pump = {})
        : cancelled(std::move(cancelled)), pump(std::move(pump)) {}

    std::function<bool()> cancelled;
    std::function<void()> pump;
    int slice_ms = 20;          // the longest single wait on the child
    int pump_interval_ms = 50;  // a child that keeps up still lets events run this often

    bool is_cancelled() const { return cancelled && cancelled(); }
    // Runs the pump now.
    void run_pump();
    // Runs the pump when pump_interval_ms have passed since it last ran.
    void pump_when_due();

private:
    QElapsedTimer _since_pump;
};

class MediaProcess {
public:
    enum class Output {
        Discard,
        Capture,  // kept whole by QProcess: short texts only (listings)
        Pipe,     // a bounded native pipe: read_exact, read_some
    };
    enum class Errors {
        Discard,
        File,   // a temporary file: error_tail
        Merge,  // into the output channel
    };
    struct Channels {
        bool input = false;  // a pipe to standard input; else it reads nothing
        Output output = Output::Discard;
        Errors errors = Errors::Discard;
        qint64 output_pipe_bytes = MEDIA_OUTPUT_PIPE_BYTES;
    };

    enum class WriteStatus {
        Written,
        NoInput,    // the child has no input pipe
        Exited,     // the child had ended before everything was written
        Refused,    // a write accepted nothing
        Broken,     // the child closed its input while running
        Cancelled,  // Cancel during a blocked write
    };
    enum class ReadStatus { Complete, Ended, Cancelled, Failed };
    enum class WaitStatus { Finished, TimedOut, Cancelled };

    MediaProcess();
    // A child still running is killed and waited for.
    ~MediaProcess();
    MediaProcess(const MediaProcess&) = delete;
    MediaProcess& operator=(const MediaProcess&) = delete;

    // Starts the program, which must be an absolute path. False when it could
    // not start; start_error() says why. A MediaProcess starts once.
    bool start(const QString& program, const QStringList& arguments, const Channels& channels);
    QString start_error() const { return _start_error; }
    bool has_input() const;
    // Whether the child still runs; looks without waiting.
    bool running();
    // The exit status once ended; minus the signal number after a crash on
    // Unix; -1 while running or when it never started.
    int return_code() const;

    // Writes everything in MEDIA_INPUT_CHUNK_BYTES chunks. Before each chunk
    // the child is polled; each chunk is written before the next is given.
    WriteStatus write_all(const char* data, qint64 size, SliceControl& control);
    WriteStatus write_all(const QByteArray& data, SliceControl& control) {
        return write_all(data.constData(), data.size(), control);
    }
    // Closes standard input so that the child sees the end of its input.
    // Gives the text of a write failure seen on the way, else empty.
    QString close_input();

    // Exactly `count` bytes from the output pipe, fewer when the output ended
    // or on cancel (status says which).
    QByteArray read_exact(qint64 count, SliceControl& control, ReadStatus* status = nullptr);
    // What arrives first, at most max_bytes; empty when the output ended.
    QByteArray read_some(qint64 max_bytes, SliceControl& control, ReadStatus* status = nullptr);
    // Output::Capture: everything the child wrote so far.
    QByteArray captured_output();
    // Errors::File: the tail of the error output (read_text_tail).
    QString error_tail(int limit = 12000);
    QFileDevice* error_file();

    // Blocks up to timeout_ms (-1: no limit) for the child to end; runs no events.
    bool wait_finished(int timeout_ms);
    // Waits in slices, pumping events between them; timeout_ms -1 is no
    // limit. cancellable: Cancel ends the wait.
    WaitStatus wait_sliced(int timeout_ms, SliceControl& control, bool cancellable = true);
    // Asks the child to end. On Windows, where a console FFmpeg ignores the
    // close request, this closes its input and kills it.
    void terminate();
    void kill();
    // After a cancel: terminate, cancel_terminate_wait_ms, kill,
    // cancel_kill_wait_ms; events keep running.
    void stop_after_cancel(SliceControl& control);
    // After a failure: close the input, failure_exit_wait_ms, terminate,
    // failure_terminate_wait_ms, kill, failure_kill_wait_ms.
    void stop_after_failure(SliceControl& control);

    // A child run to its end within timeout_ms, blocking, no events; killed
    // when it takes longer (finished false).
    struct RunResult {
        bool started = false;
        bool finished = false;
        int return_code = -1;
        QByteArray output;  // Output::Capture
    };
    static RunResult run(const QString& program, const QStringList& arguments, const Channels& channels,
                         int timeout_ms);

private:
    struct NativePipe;

    QByteArray _read(qint64 count, bool exact, SliceControl& control, ReadStatus* status);
    WriteStatus _after_write_failure(SliceControl& control);
    void _poll();

    QProcess _process;
    Channels _channels;
    std::unique_ptr<QTemporaryFile> _errors;
    std::unique_ptr<NativePipe> _pipe;
    QString _start_error;
    bool _started = false;       // start() was called
    bool _running_once = false;  // and the child ran
    bool _input_closed = false;
    bool _write_failed = false;
};

}  // namespace ov
