#pragma once

#include <QStringList>

namespace platform {

class KeyedArchiver;

// An object that archives itself under a class name of its own (the model classes). Its
// own header, so that the classes deriving from it name the coders without taking in the
// property-list and archive headers (KeyedArchive.h describes the archives).
class KeyedArchivable
{
public:
    virtual ~KeyedArchivable() = default;
    // The class names written as "$classes": the object's own class first, then each
    // parent, ending with the root class ("NSObject").
    virtual QStringList archivedClassNames() const = 0;
    // Writes the object's keys; called once per object and archive.
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

} // namespace platform
