#pragma once
// Small pieces of the still, per-layer and layered exports: file names made
// from frame numbers and layer names, raw RGBA bytes for the PSD writer, XML
// text for the SVG documents, and writing a finished file in one go.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>

#include "core/psd_writer/psd_writer.h"

namespace ov {

class ExportController;

// The number zero-padded to `width` characters, the minus sign counting
// toward the width (-5 at 4 gives "-005").
QString padded_number(int number, int width);

// Each run of characters other than ASCII letters, digits, ".", "_" and "-"
// becomes one "_", then leading and trailing "_" go ("My Layer!" gives
// "My_Layer").
QString safe_file_stem(const QString& name);

// The image as width x height x 4 bytes of straight-alpha RGBA, rows without
// padding.
PsdBytes rgba_bytes_of(const QImage& image);

// The text without what XML 1.0 forbids: C0 controls other than tab, line
// feed and carriage return, lone surrogates, U+FFFE and U+FFFF.
QString xml_allowed_text(const QString& text);
// An attribute value: xml_allowed_text with &, <, >, " and ' as references.
QString xml_attribute(const QString& text);
// Element text: xml_allowed_text with &, < and > as references.
QString xml_text(const QString& text);

// Replaces the file with the bytes; throws FileError "Could not write {file
// name}" when it cannot be opened or fully written.
void write_file_bytes(const QString& path, const QByteArray& bytes);
void write_file_bytes(const QString& path, const PsdBytes& bytes);
// The same for a UTF-8 text written in the platform's text mode (CR LF line
// ends on Windows).
void write_text_file(const QString& path, const QByteArray& utf8);

// Runs the export's preparation; on failure shows its detail in a critical
// box and gives false.
bool prepare_or_report(ExportController& exporter);

// Runs the body; the text of any error it raises (std::bad_alloc included,
// "unknown error" when it has none), or a null text when it succeeded.
QString failure_of(const std::function<void()>& body);

}  // namespace ov
