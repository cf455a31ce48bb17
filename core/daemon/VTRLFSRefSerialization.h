#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// File references as data a property list can hold (the main application's launch
// history): a reference is an absolute path, kept as its UTF-8 bytes. It resolves while
// an item exists at that path. No state; safe on any thread.
class VTRLFSRefSerialization
{
public:
    VTRLFSRefSerialization() = delete;

    // The data of a reference to the path: its UTF-8 bytes. Empty (no data) for a path
    // that is empty, not absolute or holds a NUL.
    static QByteArray dataFromFSRef(const QString& path);

    // The path a reference's data names; nullopt for data that is empty, holds a NUL, is
    // not an absolute path or is not valid UTF-8.
    static std::optional<QString> FSRefFromData(const QByteArray& data);
};
