/*
 * Holds the helpers that stand between the export commands and the disk: they make file names,
 * pack pixels, clean and escape XML text, and write finished data. The three public writers all go
 * through write_raw, which reports any failure as a FileError. Commands wrap such calls in
 * failure_of, so an exception becomes a string they can show. The helpers keep no state between
 * calls.
 */
#include "core/export/export_still_files.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/errors.h"
#include "core/export/export_controller.h"

namespace ov {

namespace {

// Compares against ASCII ranges because QChar::isLetter would also accept letters such as "é".
// Both halves of a surrogate pair fail the test, so an emoji becomes a single "_".
bool stem_character(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
           u == '-';
}

[[noreturn]] void cannot_write(const QString& path) {
    throw FileError(QStringLiteral("Could not write %1").arg(QFileInfo(path).fileName()));
}

// Opening truncates the file, so the old content is gone before the first byte is written; callers
// should have the data complete by then. The flush brings out errors, such as a full disk, that
// buffering would delay.
void write_raw(const QString& path, const char* data, qint64 size, QIODevice::OpenMode extra = {}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | extra)) cannot_write(path);
    if (file.write(data, size) != size || !file.flush()) cannot_write(path);
    file.close();
    // close() can fail as well, and the error state is the only place that shows it.
    if (file.error() != QFileDevice::NoError) cannot_write(path);
}

// Works in one pass over the filtered text, so the "&" of an inserted reference is not escaped
// again: "<" gives "&lt;", not "&amp;lt;". Quotes are replaced only for attributes, where they
// could end the value.
QString escaped(const QString& text, bool attribute) {
    const QString allowed = xml_allowed_text(text);
    QString out;
    out.reserve(allowed.size());
    for (const QChar c : allowed) {
        switch (c.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '"':
                out += attribute ? QLatin1String("&quot;") : QLatin1String("\"");
                break;
            case '\'':
                out += attribute ? QLatin1String("&#x27;") : QLatin1String("'");
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

QString padded_number(int number, int width) { return QString::asprintf("%0*d", width, number); }

QString safe_file_stem(const QString& name) {
    QString out;
    out.reserve(name.size());
    bool in_run = false;
    for (const QChar c : name) {
        if (stem_character(c)) {
            out += c;
            // A literal "_" also ends a run, so "a!?b" gives "a_b" but "a_!b" gives "a__b".
            in_run = false;
        } else if (!in_run) {
            out += QLatin1Char('_');
            in_run = true;
        }
    }
    qsizetype first = 0;
    qsizetype last = out.size();
    while (first < last && out[first] == QLatin1Char('_')) ++first;
    while (last > first && out[last - 1] == QLatin1Char('_')) --last;
    // Empty when nothing but "_" was left, so callers need a name of their own for that case.
    return out.mid(first, last - first);
}

PsdBytes rgba_bytes_of(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    // Widened before multiplying, since large images can exceed the range of int: 40000 x 40000 x
    // 4 is 6.4 billion bytes.
    const size_t row = static_cast<size_t>(rgba.width()) * 4;
    PsdBytes out(row * static_cast<size_t>(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y) std::memcpy(out.data() + row * y, rgba.constScanLine(y), row);
    return out;
}

QString xml_allowed_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        // A valid pair is copied whole and the index moves past its second half. A lone high
        // surrogate is dropped, and the unit after it is judged on its own in the next round.
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                out += text[i];
                out += text[i + 1];
                ++i;
            }
            continue;
        }
        if (QChar::isLowSurrogate(u)) continue;
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') continue;
        if (u == 0xFFFE || u == 0xFFFF) continue;
        out += text[i];
    }
    return out;
}

QString xml_attribute(const QString& text) { return escaped(text, true); }

QString xml_text(const QString& text) { return escaped(text, false); }

void write_file_bytes(const QString& path, const QByteArray& bytes) {
    write_raw(path, bytes.constData(), bytes.size());
}

void write_file_bytes(const QString& path, const PsdBytes& bytes) {
    write_raw(path, reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

void write_text_file(const QString& path, const QByteArray& utf8) {
    write_raw(path, utf8.constData(), utf8.size(), QIODevice::Text);
}

bool prepare_or_report(ExportController& exporter) {
    const auto [ready, detail] = exporter._prepare_export_state();
    if (!ready) exporter.dialogs().critical(exporter.parent_widget(), QString::fromUtf8(APP_NAME), detail);
    return ready;
}

QString failure_of(const std::function<void()>& body) {
    QString failure;
    try {
        body();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        // Callers test isNull() for success, and the replacement also gives them something to show
        // when the exception has no text.
        if (failure.isEmpty()) failure = QStringLiteral("unknown error");
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    return failure;
}

}  // namespace ov
