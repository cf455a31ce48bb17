/*
 * Takes over the process-wide handlers for file and https URLs while an object lives, so that
 * tests can read what would have been opened; other schemes are not caught.
 */
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

// Records what the application opens through the desktop.
class OpenedURLs : public QObject
{
    Q_OBJECT

public:
    OpenedURLs()
    {
        // Qt calls the handler by its name, so "open" must match a slot that takes a QUrl.
        for (const char* scheme : {"file", "https"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedURLs() override
    {
        for (const char* scheme : {"file", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};
