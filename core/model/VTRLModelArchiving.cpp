#include "model/VTRLModelArchiving.h"

namespace VTRLModelArchiving {

platform::KeyedArchive::Object resolveClass(const QString& className, platform::KeyedUnarchiver& coder)
{
    const VTRLModelClass* cls = VTRLModelClass::named(className);
    if (!cls)
        return nullptr;
    std::shared_ptr<VTRLModelObject> object = cls->create();
    object->initWithCoder(coder);
    return object;
}

QByteArray archivedData(const QVariant& root, platform::PropertyList::Format format)
{
    return platform::KeyedArchive::archivedData(root, format);
}

QByteArray archivedData(const std::shared_ptr<VTRLModelObject>& root, platform::PropertyList::Format format)
{
    return platform::KeyedArchive::archivedData(modelObject(root), format);
}

std::optional<quint64> decodeSize(platform::KeyedUnarchiver& coder, const QString& key)
{
    const std::optional<qint64> size = coder.decodeInteger(key);
    if (!size)
        return std::nullopt;
    if (*size < 0) {
        coder.fail();
        return std::nullopt;
    }
    return quint64(*size);
}

QVariant unarchivedObject(const QByteArray& data, bool* ok)
{
    return platform::KeyedArchive::unarchivedObject(data, &resolveClass, ok);
}

} // namespace VTRLModelArchiving
