/*
 * Gives model objects their generic behaviour: copying, key lookup and archiving walk the field
 * tables of the object's class, and changes are announced to observers. A table setter stores the
 * value first and then calls didChangeValueForKey(), which runs the valueDidChange() hook before
 * it calls or queues the observers. The observer list is made by the first addObserver() and stays
 * until the destructor.
 */
#include "core/model/VTRLModelObject.h"

#include "core/model/VTRLModelField.h"

#include "platform/proc/CallbackGate.h"
#include "platform/proc/MainQueue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

// Field locks are shared by objects in stripes: one mutex per object would cost more
// than the fields it guards, and no lock is ever held while another is taken.
constexpr size_t kFieldLockStripes = 64;

std::array<std::mutex, kFieldLockStripes>& fieldLocks()
{
    static std::array<std::mutex, kFieldLockStripes> locks;
    return locks;
}

// Shared by all objects, so a token passed to the wrong object's removeObserver() matches nothing
// there.
std::atomic<VTRLModelObject::ObserverToken> g_nextToken{1};

} // namespace

struct VTRLModelObject::ObserverList
{
    // Shared with the calls queued for the main thread, which may outlive the object.
    struct Entry
    {
        ObserverToken token;
        QString key;
        Observer observer;
        ObserverDelivery delivery;
        platform::CallbackGate gate; // closed when removed or when the object goes

        void call(const QString& changed)
        {
            gate.run([&] { observer(changed); });
        }
    };
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
};

VTRLModelObject::VTRLModelObject() = default;

VTRLModelObject::~VTRLModelObject()
{
    ObserverList* list = m_observers.load(std::memory_order_acquire);
    if (!list)
        return;
    // Queued calls hold their entries by shared_ptr and survive the list; the closed gate is what
    // tells them the object is gone.
    for (const auto& entry : list->entries)
        entry->gate.close();
    delete list;
}

std::mutex& VTRLModelObject::fieldLock() const
{
    const auto address = reinterpret_cast<std::uintptr_t>(this);
    // Drops the low four address bits, multiplies modulo 2^64 and keeps the top six bits, giving 0
    // to 63: address 0x10 gives stripe 39, 0x20 gives 15. The shift by 58 belongs to 64 stripes;
    // with more, the extra ones would stay unused.
    return fieldLocks()[(address >> 4) * 0x9E3779B97F4A7C15ull >> 58 & (kFieldLockStripes - 1)];
}

size_t VTRLModelObject::hash() const
{
    return std::hash<const void*>()(this);
}

std::shared_ptr<VTRLModelObject> VTRLModelObject::copy() const
{
    std::shared_ptr<VTRLModelObject> result = modelClass().create();
    copyFieldsTo(*result);
    return result;
}

void VTRLModelObject::copyFieldsTo(VTRLModelObject& copy) const
{
    // Uses the table of copy's class because fields cast both objects unchecked: the receiver must
    // be of that class or a subclass. Locked fields are locked one at a time, so a concurrent
    // writer can leave the copy with a mix of old and new fields.
    for (const VTRLModelField* field : copy.modelClass().copiedFields())
        field->copy(*this, copy);
}

QVariant VTRLModelObject::value(const QString& key) const
{
    const VTRLModelField* field = modelClass().field(key);
    return field ? field->value(*this) : QVariant();
}

void VTRLModelObject::encodeWithCoder(platform::KeyedArchiver& coder) const
{
    for (const VTRLModelField* field : modelClass().archivedFields())
        field->encode(*this, coder);
}

void VTRLModelObject::initWithCoder(platform::KeyedUnarchiver& coder)
{
    // A missing key can still overwrite a default: the qint64 codec, for one, stores 0.
    for (const VTRLModelField* field : modelClass().archivedFields())
        field->decode(*this, coder);
}

VTRLModelObject::ObserverToken VTRLModelObject::addObserver(const QString& key, Observer observer,
                                                            ObserverDelivery delivery)
{
    ObserverList* list = m_observers.load(std::memory_order_acquire);
    if (!list) {
        auto* fresh = new ObserverList;
        if (m_observers.compare_exchange_strong(list, fresh, std::memory_order_acq_rel))
            list = fresh;
        else
            delete fresh; // another thread made it; list now holds that one
    }
    auto entry = std::make_shared<ObserverList::Entry>();
    entry->token = g_nextToken.fetch_add(1);
    entry->key = key;
    entry->observer = std::move(observer);
    entry->delivery = delivery;
    std::lock_guard lock(list->mutex);
    list->entries.push_back(entry);
    return entry->token;
}

void VTRLModelObject::removeObserver(ObserverToken token)
{
    ObserverList* list = m_observers.load(std::memory_order_acquire);
    if (!list)
        return;
    // Keeps the entry alive after the erase until its gate is closed.
    std::shared_ptr<ObserverList::Entry> removed;
    {
        std::lock_guard lock(list->mutex);
        const auto it = std::find_if(list->entries.begin(), list->entries.end(),
                                     [token](const auto& entry) { return entry->token == token; });
        if (it == list->entries.end())
            return;
        removed = *it;
        list->entries.erase(it);
    }
    // Outside the list's lock: a running call may announce changes of its own.
    removed->gate.close();
}

void VTRLModelObject::didChangeValueForKey(const QString& key)
{
    valueDidChange(key);
    ObserverList* list = m_observers.load(std::memory_order_acquire);
    if (!list)
        return;
    // Observers run without the list's lock, so they may add or remove observers themselves; one
    // added during this pass first hears the next change.
    std::vector<std::shared_ptr<ObserverList::Entry>> snapshot;
    {
        std::lock_guard lock(list->mutex);
        snapshot = list->entries;
    }
    // An observer may drop the last other reference to this object.
    const std::shared_ptr<VTRLModelObject> keepAlive = weak_from_this().lock();
    const bool onMainThread = platform::MainQueue::isMainThread();
    for (const auto& entry : snapshot) {
        if (!entry->key.isEmpty() && entry->key != key)
            continue;
        // The queued call carries the key but no value, so an observer that reads the field then
        // may see a later change.
        if (entry->delivery == ObserverDelivery::MainThread && !onMainThread)
            platform::MainQueue::async([entry, key] { entry->call(key); });
        else
            entry->call(key);
    }
}

QVariant VTRLModelObject::variant(std::shared_ptr<VTRLModelObject> object)
{
    if (!object)
        return {};
    // Stored under the base pointer type whatever the object's class, since fromVariant() accepts
    // exactly that type.
    return QVariant::fromValue(VTRLModelObjectPtr(std::move(object)));
}

std::shared_ptr<VTRLModelObject> VTRLModelObject::fromVariant(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<VTRLModelObjectPtr>())
        return nullptr;
    return value.value<VTRLModelObjectPtr>();
}
