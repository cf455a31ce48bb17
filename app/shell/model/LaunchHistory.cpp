/*
 * Puts the latest start first in a new copy of the history.
 */
#include "app/shell/model/LaunchHistory.h"

namespace LaunchHistory {

QVariantList historyAfterLaunch(const QVariantList& history, const QByteArray& entry)
{
    QVariantList result{QVariant(entry)};
    for (const QVariant& element : history) {
        // The type is tested first because toByteArray() would also convert a string of the same
        // text.
        if (element.typeId() == QMetaType::QByteArray && element.toByteArray() == entry)
            continue;
        result.append(element);
    }
    return result;
}

} // namespace LaunchHistory
