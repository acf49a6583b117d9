/*
 * Names the kind of step a history command holds by visiting its variant; a step type without an
 * overload here does not compile.
 */
#include "core/history_command.h"

namespace ov {

namespace {

struct TypeName {
    // A null QString, which still compares equal to an empty string.
    QString operator()(const RasterStep&) const { return {}; }
    QString operator()(const TextStep&) const { return QStringLiteral("text"); }
    QString operator()(const DesignStep&) const { return QStringLiteral("design"); }
    QString operator()(const TimelineStep&) const { return QStringLiteral("timeline"); }
    QString operator()(const AnimationStep&) const { return QStringLiteral("animation"); }
    QString operator()(const ColourStep&) const { return QStringLiteral("colour"); }
};

}  // namespace

QString HistoryCommand::type() const { return std::visit(TypeName{}, step); }

}  // namespace ov
