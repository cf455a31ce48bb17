#pragma once

#include <QVariant>

// What the backups list shows beside a backup's name: its size (the localized
// "_INFO_PLACEHOLDER_" when unknown), followed through "_TWO_VALUES_FORMAT_" by its date in
// medium date and short time style when it has one. Nil for anything but a backup.
// One-way; reached by its class name.
class VTRLMobileDeviceBackupsInfoValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};
