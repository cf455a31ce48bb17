/*
 * Answers with the very URL it was given, unchanged.
 */
#include "files/VTRLArchive_Platform.h"


namespace VTRLArchivePlatform {

QUrl localizedFileURL(const QUrl& url)
{
    return url;
}

} // namespace VTRLArchivePlatform
