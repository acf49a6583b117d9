#pragma once
// Readable Qt texts in test failures (inside containers and pairs too).

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
