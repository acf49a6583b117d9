#pragma once
// The temporary files a save writes beside its target, and the removal of
// those an interrupted save left behind.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

namespace ov {

// "." + file name + "." + process id + "." + 32 lower-case hex digits + ".tmp",
// the name of a save's temporary file for a target called `file_name`.
QString save_temporary_name(const QString& file_name, qint64 pid, const QString& uuid_hex);

// The process id in `name` when it is exactly a save temporary of
// `file_name`, or the ZIP writer's temporary of one (that name + "." + six
// letters or digits); 0 otherwise.
qint64 save_leftover_pid(const QString& name, const QString& file_name);

// Whether a process with this id exists (one of another user counts).
bool process_running(qint64 pid);

// Removes from `folder` the save temporaries of `file_name` whose process no
// longer runs. Nothing else is touched, and nothing raises: a file that
// cannot be removed stays. Returns the names removed.
QStringList remove_save_leftovers(const QString& folder, const QString& file_name,
                                  const std::function<bool(qint64)>& running = process_running);

}  // namespace ov
