#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// What the archive needs of parts of the core that are still being settled, in one
// place: link targets and localized names.
namespace VTRLArchivePlatform {

// The url with every component replaced by its localized name.
QUrl localizedFileURL(const QUrl& url);

} // namespace VTRLArchivePlatform
