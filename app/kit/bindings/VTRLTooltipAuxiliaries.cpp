/*
 * Composes the tooltips of paths and of related files' ratings. A path's tooltip is built from its
 * display names level by level, followed by its type and size, and is stored in the path's custom
 * attributes, from where later calls take it. The rating's tooltip starts with a percentage and
 * ends with the place the file was found: one fixed sentence for two of the sources, or a bulleted
 * list made from the source bits.
 */
#include "app/kit/bindings/VTRLTooltipAuxiliaries.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLSizeValueTransformer.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "core/model/VTRLPath.h"
#include "core/model/VTRLRelatedFile.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include <cstdint>

namespace {

// NSString's way of appending a path component: one "/" between the two.
QString appendingPathComponent(const QString& path, const QString& component)
{
    if (component.isEmpty())
        return path;
    if (path.isEmpty())
        return component;
    return path.endsWith(u'/') ? path + component : path + u'/' + component;
}

// The source bits of a related file, in the order its tooltip lists them.
struct SourceLine
{
    qint64 bit;
    const char* key;
};
constexpr SourceLine kSourceLines[] = {
    {8, "_APPLICATIONS_PANE_RELATED_FILE_SOURCE_DAEMON_"},
    {16, "_APPLICATIONS_PANE_RELATED_FILE_SOURCE_KWIVO_"},
    {2, "_APPLICATIONS_PANE_RELATED_FILE_SOURCE_BUNDLE_IDENTIFIER_"},
    {4, "_APPLICATIONS_PANE_RELATED_FILE_SOURCE_NAME_"},
};
constexpr qint64 kSourceParentDirectory = 64;
constexpr qint64 kSourceApplication = 1;

} // namespace

QString VTRLTooltipAuxiliaries::cachedTooltipKey()
{
    return QStringLiteral("cachedTooltip");
}

QString VTRLTooltipAuxiliaries::tooltipStringForURL(const QUrl& url)
{
    const QStringList components =
        url.isEmpty() ? QStringList()
                      : StringAdditions::pathComponents(url.isLocalFile() ? url.toLocalFile() : url.path());
    QString line = QStringLiteral("/");
    QString level;
    for (qsizetype k = 0; k < components.size(); ++k) {
        // The level holds the real path up to this component, since the display name is looked up
        // by full path, while the line collects the names found. For "/", "Users" and "a.txt" the
        // levels are "/", "/Users" and "/Users/a.txt".
        level = k == 0 ? components.at(0) : appendingPathComponent(level, components.at(k));
        line = appendingPathComponent(line, VTRLLanguageAuxiliaries::localizedLastPathComponentOfPath(level));
    }
    return line;
}

QString VTRLTooltipAuxiliaries::tooltipStringWithURL(const QUrl& url, const std::optional<QString>& type,
                                                     const QVariant& filesize)
{
    QString text = tooltipStringForURL(url);
    if (type)
        text += u'\n' + *type;
    if (filesize.isValid() && !filesize.isNull())
        text += u'\n' + VTRLSizeValueTransformer::transformedValue(filesize).toString();
    return text;
}

QString VTRLTooltipAuxiliaries::tooltipStringForPath(const std::shared_ptr<VTRLPath>& path)
{
    if (!path)
        return {};
    const QVariant cached = path->customAttributes().value(cachedTooltipKey());
    // A stored tooltip is used as it is, without a look at the path's present type or size.
    if (cached.isValid())
        return cached.toString();
    const QString type = path->localizedFiletype();
    const auto size = path->filesize();
    // An unknown size is passed as an invalid QVariant, which leaves out the size line; the size
    // transformer would otherwise show "---".
    const QString tooltip =
        tooltipStringWithURL(path->url(), type.isEmpty() ? std::nullopt : std::optional(type),
                             size ? QVariant::fromValue(*size) : QVariant());
    if (!tooltip.isNull())
        path->customAttributes().insert(cachedTooltipKey(), tooltip);
    return tooltip;
}

QString
VTRLTooltipAuxiliaries::ratingTooltipStringForRelatedFile(const std::shared_ptr<VTRLRelatedFile>& file)
{
    if (!file)
        return {};
    // Formed in single precision, so a rating of 0.29 shows 29, not 28.
    const auto percent = static_cast<int32_t>(static_cast<float>(file->rating().value_or(0.0)) * 100.0f);
    // The cast to an integer cuts the fraction off, so 0.999 shows 99. A file without a rating
    // shows 0.
    QString text = KitStrings::localizedFormat(QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_RATING_INFO_"),
                                               {QString::number(percent)}) +
                   QStringLiteral("\n\n");
    const qint64 source = file->source();
    // The whole value is compared here, not a bit. A source of 72 (64 and 8) does not stop here
    // but goes on to the list, where 8 gets a line and 64 does not.
    if (source == kSourceParentDirectory)
        return text + KitStrings::localizedString(
                          QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_SOURCE_PARENT_DIRECTORY_"));
    if (source == kSourceApplication)
        return text + KitStrings::localizedString(
                          QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_SOURCE_APPLICATION_"));
    QString list;
    for (const SourceLine& line : kSourceLines) {
        // Lines follow the order of the table, not the size of the bits: a source of 18 lists the
        // entry of 16 first, then that of 2.
        if (!(source & line.bit))
            continue;
        if (!list.isEmpty())
            list += u'\n';
        list += KitStrings::localizedFormat(
            QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_SOURCE_BULLET_FORMAT_"),
            {KitStrings::localizedString(QString::fromLatin1(line.key))});
    }
    // A source with none of the table's bits reaches this with an empty list.
    return text + KitStrings::localizedFormat(
                      QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_SOURCE_DESCRIPTION_"), {list});
}
