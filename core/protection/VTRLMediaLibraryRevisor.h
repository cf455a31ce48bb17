#pragma once

#include <QUrl>

// Whether a path lies in a photo, music, film or photo-editing library, whose insides the
// system never offers for removal item by item. No state; safe on any thread.
class VTRLMediaLibraryRevisor
{
public:
    VTRLMediaLibraryRevisor() = delete;

    // True when the URL is a media library or lies inside one. Walks the path from the
    // root; the root and its direct children are never taken for a music library.
    static bool isMediaLibraryAtURL(const QUrl& url);

    // The folder holds "iTunes Library.xml", a property-list dictionary with "Music Folder".
    static bool isITunesLibraryAtURL(const QUrl& url);
    // The folder holds "Theater.json".
    static bool isIMovieTheaterAtURL(const QUrl& url);
    // The folder's "Info.plist" has a "CFBundleGetInfoString" that begins with
    // "iPhoto-Mediathek" or "iPhoto Library".
    static bool isIPhotosLibraryAtURL(const QUrl& url);
    // The folder's "Info.plist" has the "CFBundleIdentifier" "com.apple.Aperture.library".
    static bool isApertureLibraryAtURL(const QUrl& url);
};
