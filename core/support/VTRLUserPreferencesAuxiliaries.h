#pragma once

#include <QUrl>

// Which screen saver and which widgets the user has chosen, from their preferences.
class VTRLUserPreferencesAuxiliaries
{
public:
    VTRLUserPreferencesAuxiliaries() = delete;

    // True when the item exists and is the screen saver selected for this machine
    // ("moduleDict" → "path" of "com.apple.screensaver", per host). False for an empty URL.
    static bool isScreenSaverAtURLSelected(const QUrl& url);

    // True when the item exists and is one of the widgets in use ("layer-gadgets" → "path"
    // of "com.apple.dashboard"). False for an empty URL, without reading any preference.
    static bool isWidgetAtURLSelected(const QUrl& url);
};
