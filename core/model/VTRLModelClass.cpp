/*
 * Builds the class objects and keeps a process-wide map from name to class object. Each
 * constructor starts from its parent's finished tables and adds its own fields, so later lookups
 * need no walk up the chain, but the parent must be constructed first. The map holds plain
 * pointers and drops none, so a class object has to outlive every lookup.
 */
#include "core/model/VTRLModelClass.h"

#include "core/model/VTRLModelField.h"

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
    // Built on first use, so class objects made during static initialization can register in
    // whatever order they come.
    static Registry instance;
    return instance;
}

} // namespace

VTRLModelClass::VTRLModelClass(QString name, const VTRLModelClass* parent, Factory factory, Fields fields)
    : m_name(std::move(name)), m_parent(parent), m_factory(factory)
{
    if (parent) {
        m_keyed = parent->m_keyed;
        m_archived = parent->m_archived;
        m_copied = parent->m_copied;
    }
    for (const VTRLModelField* field : fields) {
        const VTRLFieldOptions& options = field->options();
        // insert() replaces a parent's entry with the same key, while the copied list below keeps
        // both entries.
        if (options.keyed)
            m_keyed.insert(field->key(), field);
        if (options.archived) {
            // An archive holds each key once: a subclass cannot archive its parent's key again.
            Q_ASSERT(std::none_of(m_archived.begin(), m_archived.end(),
                                  [&](const VTRLModelField* f) { return f->key() == field->key(); }));
            m_archived.push_back(field);
        }
        if (options.copied)
            m_copied.push_back(field);
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Comes last, so that a thread finding the class by name sees its tables complete.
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
