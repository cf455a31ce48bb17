/*
 * Decides whether an item is the chosen screen saver or a widget in use by comparing its URL with
 * paths stored in the preferences. Both checks require the item to exist before they read a
 * preference, and both leave the comparison to pathNames(). Nothing is kept between calls, so each
 * one reads the preference again.
 */
#include "core/support/VTRLUserPreferencesAuxiliaries.h"

#include "core/files/VTRLFileManager.h"

#include "platform/fs/FileOperations.h"
#include "platform/plist/PreferenceDomains.h"
#include "platform/system/DomainFolders.h"

#include <QVariantMap>

#include <algorithm>

using platform::FileOperations::itemExists;

namespace {

// A preference stores the path as the system knows it; the item may lie beneath the
// system root (or be written with its real location already).
bool pathNames(const QVariant& stored, const QUrl& url)
{
    const QString path = stored.toString();
    // Without this test a missing "path" entry would become an empty URL and equal an empty `url`.
    if (path.isEmpty())
        return false;
    const QUrl asWritten = QUrl::fromLocalFile(path);
    return asWritten == url || QUrl::fromLocalFile(platform::systemPath(path)) == url;
}

} // namespace

bool VTRLUserPreferencesAuxiliaries::isScreenSaverAtURLSelected(const QUrl& url)
{
    if (!itemExists(url.toLocalFile()))
        return false;
    const QVariant module =
        platform::preferenceValue(QStringLiteral("moduleDict"), QStringLiteral("com.apple.screensaver"),
                                  platform::PreferenceHost::CurrentHost);
    if (!module.isValid())
        return false;
    return pathNames(module.toMap().value(QStringLiteral("path")), url);
}

bool VTRLUserPreferencesAuxiliaries::isWidgetAtURLSelected(const QUrl& url)
{
    if (!itemExists(url.toLocalFile()))
        return false;
    const QVariant gadgets =
        platform::preferenceValue(QStringLiteral("layer-gadgets"), QStringLiteral("com.apple.dashboard"),
                                  platform::PreferenceHost::AnyHost);
    const QVariantList list = gadgets.toList();
    // A preference that is missing or not a list gives an empty list here, and any_of then answers
    // false.
    return std::any_of(list.cbegin(), list.cend(), [&url](const QVariant& gadget) {
        return pathNames(gadget.toMap().value(QStringLiteral("path")), url);
    });
}
