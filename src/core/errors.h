#pragma once
// The model's error kinds. what() is the user-facing text.

#include <QString>
#include <stdexcept>

namespace ov {

class ModelError : public std::runtime_error {
public:
    explicit ModelError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit ModelError(const char* message) : std::runtime_error(message) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A bad argument or an unreadable stored value.
class InvalidValueError : public ModelError {
public:
    using ModelError::ModelError;
};

// An absent key or archive member.
class MissingEntryError : public ModelError {
public:
    using ModelError::ModelError;
};

// A text layer given to raster editing.
class WrongTypeError : public ModelError {
public:
    using ModelError::ModelError;
};

// A locked layer or group.
class PermissionError : public ModelError {
public:
    using ModelError::ModelError;
};

// A missing or unreadable file.
class FileError : public ModelError {
public:
    using ModelError::ModelError;
};

}  // namespace ov
