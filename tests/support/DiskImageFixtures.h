#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Small compressed disk images of the old archive kind, made at test time: a folder's
// tree becomes an HFS+ volume (xorriso, behind a partition map), wrapped as a UDIF
// image whose data are zlib chunks.

// Why disk images cannot be built here (xorriso or 7zz missing); empty when they can.
QString diskImageToolsMissing();

// Builds the image of the folder's tree with the volume name. False (with *error) when
// xorriso fails or the files cannot be written.
bool buildDiskImage(const QString& folder, const QString& volumeName, const QString& imagePath,
                    QString* error = nullptr);

// Wraps raw disk bytes (a multiple of 512) as a compressed UDIF image.
QByteArray udifImage(const QByteArray& disk);

// Writes ".VantrelArchiveInformation" into the folder: a keyed archive of a dictionary
// with "date", "version", "fileList" and "aliasMap" (places to targets) and, when given,
// "customArchiveInformation".
bool writeArchiveInformation(const QString& folder, const QVariant& version, const QList<QUrl>& fileList,
                             const QList<QPair<QUrl, QUrl>>& aliasMap = {},
                             const std::optional<QVariantMap>& custom = std::nullopt,
                             const QDateTime& date = QDateTime::fromSecsSinceEpoch(1300000000, Qt::UTC));

// Writes "VantrelInfo" into the folder: a property list of the dictionary.
bool writeVersion1Information(const QString& folder, const QVariantMap& information);

// A stand-in for the disk-image tool (VANTREL_HDIUTIL) as a shell script: it appends each
// run's arguments to $FAKE_LOG; "attach" copies $FAKE_CONTENT into "<mount point>-fake" and
// reports that folder, "detach" and "eject" remove the folder (unless $FAKE_KEEP is set),
// "mount" reports $FAKE_VOLUMES/Archive-sparse; with $FAKE_CHATTY it writes a megabyte to
// each output. Every run exits 0.
extern const char kFakeDiskImageTool[];
