#pragma once
// Writing a web export: text around the base64 PNG payloads, streamed into
// "{target}.tmp" and then moved over the target in one step.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace ov {

// "data:image/png;base64," and the payload's standard base64 text.
QByteArray png_data_uri(const QByteArray& png);

// Writes head, then each payload j's data URI between the texts wrap(j)
// gives, separated by commas, then tail, into "{target}.tmp", and moves it over the
// target. The error text, or empty; the temporary file never stays behind.
QString write_web_file(const QString& target, const QByteArray& head, const std::vector<QByteArray>& payloads,
                       const std::function<std::pair<QByteArray, QByteArray>(std::size_t)>& wrap,
                       const QByteArray& tail);

// Splits the compact JSON text at the one occurrence of the marker: the text
// before it and after it. Throws std::logic_error when it is missing.
std::pair<QByteArray, QByteArray> split_at_marker(const QByteArray& text, const QByteArray& marker);

}  // namespace ov
