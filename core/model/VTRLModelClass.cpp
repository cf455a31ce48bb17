#include "model/VTRLModelClass.h"

#include <QMap>

#include <algorithm>
#include <mutex>

namespace {

struct Registry
{
    std::mutex mutex;
    QMap<QString, const VTRLModelClass*> classes;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

VTRLModelClass::VTRLModelClass(QString name, const VTRLModelClass* parent, Factory factory)
    : m_name(std::move(name)), m_parent(parent), m_factory(factory)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.classes.insert(m_name, this);
}

bool VTRLModelClass::isSubclassOfClass(const VTRLModelClass& other) const
{
    for (const VTRLModelClass* c = this; c; c = c->m_parent) {
        if (c == &other)
            return true;
    }
    return false;
}

QStringList VTRLModelClass::archivedClassNames() const
{
    QStringList names;
    for (const VTRLModelClass* c = this; c; c = c->m_parent)
        names.append(c->m_name);
    names.append(QStringLiteral("NSObject"));
    return names;
}

const VTRLModelClass* VTRLModelClass::named(const QString& name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.classes.value(name, nullptr);
}
