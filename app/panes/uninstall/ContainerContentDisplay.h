#pragma once

#include <QImage>
#include <QList>
#include <QString>

class VTRLContainerContent;

// How a typed part of a sandbox container is shown: its title (the kind with the size) and
// icons, by the table of its kinds.
namespace ContainerContentDisplay {

// One kind of part: its number, the key of its title format (filled with the size) and
// the file name of its icon.
struct ContentType
{
    qint64 type;
    const char* titleKey;
    const char* iconName;
};

// The kinds 0 (the rest of the container) to 5, in order.
const QList<ContentType>& contentTypes();
// The kind of that number; null for any other number.
const ContentType* contentType(qint64 type);
// Whether a part of the kind can be deleted on its own (every kind but the rest, 0).
bool isDeletable(qint64 type);

// The kind's title format filled with the size text of the part's size; empty for a kind
// that is not in the table.
QString title(const VTRLContainerContent& content);
// The application's icon.
QImage icon(const VTRLContainerContent& content);

} // namespace ContainerContentDisplay
