#pragma once

#include "core/model/VTRLModelClass.h"
#include "platform/plist/KeyedArchivable.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The base of every model object (paths, container parts, languages): plain C++ objects
// held by std::shared_ptr, with
//   - a class object (VTRLModelClass) for equality, copies and archives,
//   - value-based equality and hash (isEqual(), hash()),
//   - copy(), a new object of the receiver's own class with its fields,
//   - value(key), the key lookup of table columns and sort orders (null for unknown keys),
//   - keyed archiving (encodeWithCoder(), initWithCoder()),
//   - per-object observers of changed keys.
// Each class declares its fields once in a field table (VTRLModelField.h), which drives
// value(key), copies and archives, and the setters' notices.
//
// Setters announce the key they change to the object's observers, after storing. An
// observer is called on the thread that made the change, or, when it was added for the
// main thread (what views use), on the main thread through MainQueue::async (directly when
// the change was made there). No observer is ever called from a destructor or after the
// object is gone, and none after removeObserver() returned.
//
// Fields that more than one thread reads and writes ("atomic" fields) are read and
// written whole under a lock of the object (loadAtomic()/storeAtomic()); the others
// have no lock, and their writers must not overlap with other readers or writers.
template <class C, class T, class Codec> class VTRLField;
namespace platform {
class KeyedUnarchiver;
}

class VTRLModelObject : public platform::KeyedArchivable, public std::enable_shared_from_this<VTRLModelObject>
{
public:
    using Observer = std::function<void(const QString& key)>;
    using ObserverToken = quint64;
    // Where an observer is called.
    enum class ObserverDelivery
    {
        ChangingThread, // the thread that made the change, during the change
        MainThread,     // the main thread, after the change (views)
    };

    VTRLModelObject();
    ~VTRLModelObject() override;
    VTRLModelObject(const VTRLModelObject&) = delete;
    VTRLModelObject& operator=(const VTRLModelObject&) = delete;

    // The object's class (the most-derived model class).
    virtual const VTRLModelClass& modelClass() const = 0;
    // True when the object is of the class or of a subclass of it.
    bool isKindOfClass(const VTRLModelClass& cls) const { return modelClass().isSubclassOfClass(cls); }

    // Value equality as each class defines it; never equal to null. Not necessarily
    // symmetric: a path equals a bundle with its URL, the bundle does not equal the path.
    bool isEqual(const VTRLModelObject* other) const { return other && isEqualToObject(*other); }
    template <class T> bool isEqual(const std::shared_ptr<T>& other) const
    {
        return isEqual(static_cast<const VTRLModelObject*>(other.get()));
    }
    // Consistent with isEqual() (equal objects hash alike). The default is identity.
    virtual size_t hash() const;

    // A new object of the receiver's class holding its copied fields (values shared, not
    // copied, unless the class says otherwise). Never null.
    virtual std::shared_ptr<VTRLModelObject> copy() const;

    // The value of a key, as table columns, sort orders and filters read it (the keyed
    // fields of the class's table); an invalid QVariant for a key the object does not have.
    // Model objects in the answer are VTRLModelObject::variant()s, sets come as lists in a
    // stable order.
    virtual QVariant value(const QString& key) const;

    // A text that orders objects wherever an unordered set of them is listed or written
    // (paths: their URL). Empty by default.
    virtual QString sortKey() const { return {}; }

    // Archiving: the class chain of modelClass(); the archived fields of each class's
    // table, the root class's first. initWithCoder() runs on an object fresh from its
    // class's constructor, so subclass defaults are set first.
    QStringList archivedClassNames() const override { return modelClass().archivedClassNames(); }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    virtual void initWithCoder(platform::KeyedUnarchiver& coder);

    // Calls observer after every change of the key (every key when key is empty), on the
    // thread the delivery names. Answers a token for removeObserver(). Thread-safe.
    ObserverToken addObserver(const QString& key, Observer observer,
                              ObserverDelivery delivery = ObserverDelivery::ChangingThread);
    // Removes an observer. When it returns, no call of the observer is running and none
    // will start, whichever thread announces changes (except a call on this very thread,
    // an observer that removes itself). On the main thread the wait for a running call
    // serves events other than user input, so a call that needs the main thread ends.
    void removeObserver(ObserverToken token);

    // A model object as a QVariant (for value() and the table kit), and back.
    static QVariant variant(std::shared_ptr<VTRLModelObject> object);
    static std::shared_ptr<VTRLModelObject> fromVariant(const QVariant& value);
    // Model objects as the list value() answers for a to-many key, in the range's order.
    template <class Range> static QVariantList variants(const Range& objects)
    {
        QVariantList list;
        for (const auto& object : objects)
            list.append(variant(object));
        return list;
    }

protected:
    virtual bool isEqualToObject(const VTRLModelObject& other) const { return &other == this; }
    // Copies the receiver's fields into copy, an object of the receiver's class (or of one
    // of its parents): the copied fields of the table of copy's class. A class that copies
    // a field deeper overrides this and calls its base first.
    virtual void copyFieldsTo(VTRLModelObject& copy) const;

    // Tells the observers of key (and those of every key) that it changed.
    void didChangeValueForKey(const QString& key);
    // Called by didChangeValueForKey() before the observers, on the changing thread: how a
    // class passes its own changes on where an observer per object would cost more than
    // the object.
    virtual void valueDidChange(const QString& key) { (void)key; }

    // Reads and writes an "atomic" field whole. The old value is destroyed after the lock
    // is released, so a destructor that runs then may take locks of its own.
    template <class T> T loadAtomic(const T& field) const
    {
        std::lock_guard lock(fieldLock());
        return field;
    }
    template <class T> void storeAtomic(T& field, T value)
    {
        {
            std::lock_guard lock(fieldLock());
            std::swap(field, value);
        }
    }

    // This object as a shared pointer of its own class (null when the object is not held
    // by a shared_ptr).
    template <class T> std::shared_ptr<T> sharedSelf()
    {
        return std::static_pointer_cast<T>(weak_from_this().lock());
    }

private:
    // The table's fields read, write and announce through the protected members above.
    template <class C, class T, class Codec> friend class VTRLField;

    struct ObserverList;
    std::mutex& fieldLock() const;

    std::atomic<ObserverList*> m_observers{nullptr};
};

using VTRLModelObjectPtr = std::shared_ptr<VTRLModelObject>;
Q_DECLARE_METATYPE(VTRLModelObjectPtr)

// Hash and equality of model objects by value, for unordered sets and maps. A null
// pointer equals only a null pointer.
struct VTRLObjectHash
{
    template <class T> size_t operator()(const std::shared_ptr<T>& object) const
    {
        return object ? object->hash() : 0;
    }
};

struct VTRLObjectEqual
{
    template <class T, class U>
    bool operator()(const std::shared_ptr<T>& a, const std::shared_ptr<U>& b) const
    {
        return a ? a->isEqual(b) : !b;
    }
};

// The model's sets (NSSet): members unique by value.
template <class T>
using VTRLObjectSet = std::unordered_set<std::shared_ptr<T>, VTRLObjectHash, VTRLObjectEqual>;

template <class K, class V>
using VTRLObjectMap = std::unordered_map<std::shared_ptr<K>, V, VTRLObjectHash, VTRLObjectEqual>;

// True when both sets have the same members (each member of a is found in b). Unlike
// ==, which compares pointers.
template <class T> bool VTRLSetsEqual(const VTRLObjectSet<T>& a, const VTRLObjectSet<T>& b)
{
    if (a.size() != b.size())
        return false;
    return std::all_of(a.begin(), a.end(), [&](const std::shared_ptr<T>& m) { return b.contains(m); });
}

// The members of a set in a stable order (by sortKey()). Each key is made once: some are
// made when asked (a URL's text), and a sort asks for them n log n times.
template <class T> QList<std::shared_ptr<T>> VTRLSortedMembers(const VTRLObjectSet<T>& set)
{
    std::vector<std::pair<QString, std::shared_ptr<T>>> keyed;
    keyed.reserve(set.size());
    for (const std::shared_ptr<T>& member : set)
        keyed.emplace_back(member ? member->sortKey() : QString(), member);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<std::shared_ptr<T>> members;
    members.reserve(qsizetype(keyed.size()));
    for (auto& entry : keyed)
        members.append(std::move(entry.second));
    return members;
}

// A copy of an object with its static type.
template <class T> std::shared_ptr<T> VTRLCopyOf(const T& object)
{
    return std::dynamic_pointer_cast<T>(object.copy());
}
