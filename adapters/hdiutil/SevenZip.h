#pragma once

#include "platform/fs/FileDescriptor.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <functional>
#include <optional>

// Reading disk images through 7-Zip (Debian's "7zz"; VANTREL_7ZZ names a stand-in for
// tests), which reads compressed images of the old kind (UDIF, zlib chunks) holding an
// HFS+ volume. 7-Zip is killed when the process that started it dies.
//
// The image is handed over as an open descriptor ("/dev/fd/3" in the child), so no name
// from outside is ever read as a switch, a list file or a wildcard. Output nobody needs
// goes to the null device; what is read is read as it comes, within fixed limits.
namespace SevenZip {

// What a listing says of an image's items: the paths (volume folder first, "/" between
// components) of its symbolic links, and the sum of its files' sizes.
struct Listing
{
    QSet<QByteArray> links;
    quint64 totalSize = 0;
    bool ok = false; // the listing ran and named at least one item
};

// Lists the image's items.
Listing list(int imageFd);

// Extracts every item of the image into the folder (created beforehand, empty). 7-Zip
// refuses items that would leave the folder, writes absolute link targets beneath it,
// and writes an empty file in place of a link whose text climbs with "..". Answers
// whether 7-Zip went through the whole image without an error: the refusals of links
// of `links` (the listing's) are the only errors that pass, since the caller puts those
// links right; a damaged image, data that fail their check or a full disk fail the
// extraction. What it wrote is judged by the caller.
bool extract(int imageFd, const QByteArray& folder, const QSet<QByteArray>& links);

// The stored content of one link of the image (its path as in Listing::links); nullopt
// when it cannot be read, is empty, longer than a path may be, or contains NUL.
std::optional<QByteArray> linkContent(int imageFd, const QByteArray& path);

} // namespace SevenZip
