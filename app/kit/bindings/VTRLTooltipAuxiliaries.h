#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

class VTRLPath;
class VTRLRelatedFile;

// The tooltips of path rows and of a related file's rating. Main thread only (a path's
// tooltip is cached in its annotations, which are not locked).
class VTRLTooltipAuxiliaries
{
public:
    // The path line: "/", then the display name of each level of the URL's path (the
    // root's is the start-up volume's name), joined with "/" ("/Disk/Users/anna/a.txt").
    static QString tooltipStringForURL(const QUrl& url);
    // The path line; then, on lines of their own, the type when there is one and the size
    // text of the size when it is valid.
    static QString tooltipStringWithURL(const QUrl& url, const std::optional<QString>& type,
                                        const QVariant& filesize);
    // The path's tooltip (its URL, localized type and size), made once and then read from
    // the path's annotations ("cachedTooltip"), even when the path changes later. A null
    // text for a null path (and nothing is stored then).
    static QString tooltipStringForPath(const std::shared_ptr<VTRLPath>& path);
    // Why a related file was rated as it was: its rating as a percentage, then where it
    // was found. A null text for a null file.
    static QString ratingTooltipStringForRelatedFile(const std::shared_ptr<VTRLRelatedFile>& file);

    // The key of the cached tooltip in a path's annotations.
    static QString cachedTooltipKey();
};
