#pragma once
// A stand-in for FFmpeg: a shell script the test writes and the code under
// test starts by its absolute path. It appends each argument list to a log
// file (one line per run) and behaves as the environment variable
// OV_FAKE_FFMPEG says:
//   listings: "-hide_banner -hwaccels" prints OV_FAKE_HWACCELS and
//             "-hide_banner -encoders" prints OV_FAKE_ENCODERS (printf %b);
//   encoder test (lavfi): exit 0 when the -c:v encoder is in OV_FAKE_WORKING
//   OV_FAKE_FFMPEG=hang makes the listings and the encoder test hang instead
//   decode test (-hwaccel): exit OV_FAKE_STATUS (default 0)
//   otherwise, by mode:
//     copy       standard input into OV_FAKE_OUTPUT, exit 0
//     reject     OV_FAKE_MESSAGE on standard error, exit 1 at once
//     die_after  read OV_FAKE_BYTES bytes, print OV_FAKE_MESSAGE (if any) on
//                standard error, exit OV_FAKE_STATUS (default 3)
//     errors     read all input, copy the file OV_FAKE_ERRORS to standard
//                error, exit 1
//     stall      write its process id to OV_FAKE_PID, ignore terminate, never
//                read, never end by itself

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <initializer_list>
#include <utility>
#include <vector>

#include "support/script_fixture.h"
#include "support/text_printers.h"

namespace ov::test {

class FakeFfmpeg {
public:
    FakeFfmpeg() {
        _path = _dir.filePath(QStringLiteral("ffmpeg"));
        _log = _dir.filePath(QStringLiteral("invocations.log"));
        // Its own tools do not depend on the search path a test sets up.
        const QByteArray body = "PATH=/usr/bin:/bin\nlog='" + QFile::encodeName(_log) + "'\n" + R"SH(printf '%s\n' "$*" >> "$log"
mode="${OV_FAKE_FFMPEG:-copy}"
case "$1 $2" in
  "-hide_banner -hwaccels"|"-hide_banner -encoders")
    [ "$mode" = hang ] && exec sleep 30
    if [ "$2" = -hwaccels ]; then printf '%b' "$OV_FAKE_HWACCELS"; else printf '%b' "$OV_FAKE_ENCODERS"; fi
    exit 0;;
esac
encoder=""; previous=""; lavfi=""; hwaccel=""
for argument in "$@"; do
  [ "$previous" = "-c:v" ] && encoder="$argument"
  [ "$argument" = lavfi ] && lavfi=1
  [ "$argument" = -hwaccel ] && hwaccel=1
  previous="$argument"
done
if [ -n "$lavfi" ]; then
  [ "$mode" = hang ] && exec sleep 30
  case " $OV_FAKE_WORKING " in *" $encoder "*) exit 0;; esac
  exit 1
fi
[ -n "$hwaccel" ] && exit "${OV_FAKE_STATUS:-0}"
case "$mode" in
  copy) exec cat > "$OV_FAKE_OUTPUT";;
  reject) printf '%s\n' "$OV_FAKE_MESSAGE" >&2; exit 1;;
  die_after)
    head -c "$OV_FAKE_BYTES" > /dev/null
    [ -n "$OV_FAKE_MESSAGE" ] && printf '%s\n' "$OV_FAKE_MESSAGE" >&2
    exit "${OV_FAKE_STATUS:-3}";;
  errors) cat > /dev/null; cat "$OV_FAKE_ERRORS" >&2; exit 1;;
  stall) trap '' TERM; printf '%s' $$ > "$OV_FAKE_PID"; exec sleep 30;;
esac
exit 2
)SH";
        _ok = _dir.isValid() && write_script(_path, body);
    }
    ~FakeFfmpeg() {
        for (const QByteArray& name : _set) qunsetenv(name.constData());
    }
    FakeFfmpeg(const FakeFfmpeg&) = delete;
    FakeFfmpeg& operator=(const FakeFfmpeg&) = delete;

    bool ok() const { return _ok; }
    QString path() const { return _path; }
    QString file(const QString& name) const { return _dir.filePath(name); }

    // Sets OV_FAKE_<name> for the children started from now on.
    void set(const char* name, const QByteArray& value) {
        const QByteArray key = QByteArray("OV_FAKE_") + name;
        qputenv(key.constData(), value);
        _set.push_back(key);
    }
    void mode(const QByteArray& value) {
        qputenv("OV_FAKE_FFMPEG", value);
        _set.push_back("OV_FAKE_FFMPEG");
    }

    // One argument line per run, oldest first.
    QStringList runs() const {
        QFile log(_log);
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir _dir;
    QString _path;
    QString _log;
    bool _ok = false;
    std::vector<QByteArray> _set;
};

}  // namespace ov::test
