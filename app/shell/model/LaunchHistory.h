#pragma once

#include <QByteArray>
#include <QVariantList>

// The launch history: references to the executables of the application that have started,
// the latest first.
namespace LaunchHistory {

// The history after a start of the executable whose reference is `entry`: every entry
// equal to it removed, then it put first. The history has no length limit; entries of
// another kind than data are kept as they are.
QVariantList historyAfterLaunch(const QVariantList& history, const QByteArray& entry);

} // namespace LaunchHistory
