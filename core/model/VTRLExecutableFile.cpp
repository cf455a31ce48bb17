#include "model/VTRLExecutableFile.h"

#include <QStringList>

#include <algorithm>

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLExecutableFile::staticModelClass();
const QString kArchitectures = QStringLiteral("architectures");
const QString kDeletableArchitectures = QStringLiteral("deletableArchitectures");

QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

QVariant archivedStrings(const QSet<QString>& set)
{
    if (set.isEmpty())
        return {};
    platform::KeyedArchive::Set archived;
    for (const QString& s : sorted(set))
        archived.members.append(s);
    return QVariant::fromValue(archived);
}

QSet<QString> decodeStrings(platform::KeyedUnarchiver& coder, const QString& key)
{
    QSet<QString> set;
    for (const QVariant& member : coder.decodeSetMembers(key)) {
        if (member.metaType().id() != QMetaType::QString) {
            coder.fail();
            return {};
        }
        set.insert(member.toString());
    }
    return set;
}

} // namespace

const VTRLModelClass& VTRLExecutableFile::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLExecutableFile"), &VTRLFile::staticModelClass(),
                                    &VTRLModelClass::make<VTRLExecutableFile>);
    return cls;
}

void VTRLExecutableFile::setArchitectures(const QSet<QString>& architectures)
{
    storeAtomic(m_architectures, architectures);
    didChangeValueForKey(kArchitectures);
}

void VTRLExecutableFile::setDeletableArchitectures(const QSet<QString>& architectures)
{
    storeAtomic(m_deletableArchitectures, architectures);
    didChangeValueForKey(kDeletableArchitectures);
}

QVariant VTRLExecutableFile::value(const QString& key) const
{
    if (key == kArchitectures)
        return sorted(architectures());
    if (key == kDeletableArchitectures)
        return sorted(deletableArchitectures());
    return VTRLFile::value(key);
}

void VTRLExecutableFile::encodeWithCoder(platform::KeyedArchiver& coder) const
{
    VTRLFile::encodeWithCoder(coder);
    coder.encodeObject(archivedStrings(architectures()), kArchitectures);
    coder.encodeObject(archivedStrings(deletableArchitectures()), kDeletableArchitectures);
}

void VTRLExecutableFile::initWithCoder(platform::KeyedUnarchiver& coder)
{
    VTRLFile::initWithCoder(coder);
    setArchitectures(decodeStrings(coder, kArchitectures));
    setDeletableArchitectures(decodeStrings(coder, kDeletableArchitectures));
}

void VTRLExecutableFile::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLFile::copyFieldsTo(copy);
    auto& c = static_cast<VTRLExecutableFile&>(copy);
    c.setArchitectures(architectures());
    c.setDeletableArchitectures(deletableArchitectures());
}
