#pragma once

#include "core/model/VTRLModelArchiving.h"
#include "core/model/VTRLModelObject.h"
#include "platform/plist/KeyedArchiver.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Field tables: each model class declares its fields once, and the model drives from
// that declaration value(key), the setters' notices, keyed archiving, reading back and
// copy(). A class declares its table in a nested struct `Fields` (private, so that it
// reaches the members) in its .cpp and hands the table to its class object:
//
//     struct VTRLFile::Fields
//     {
//         static constexpr VTRLField md5Hash{u"md5Hash", &VTRLFile::m_md5Hash};
//         static constexpr auto table = VTRLFieldTable(&md5Hash);
//     };
//     ... VTRLModelClass cls(QStringLiteral("VTRLFile"), &VTRLPath::staticModelClass(),
//                            &VTRLModelClass::make<VTRLFile>, Fields::table);
//     void VTRLFile::setMD5Hash(const QString& md5Hash) { Fields::md5Hash.set(*this, md5Hash); }
//
// An archive holds the root class's archived fields first, then each subclass's, each in
// its table's order. value(key) looks a key up from the object's own class towards the
// root. copy() carries every copied field of the copy's class chain.
//
// A field spells out by hand only what is a rule of its own: a setter that does more than
// store and announce (given to the field, which reading and copying then call too), an
// archive form other than its type's (a codec), a copy deeper than the value (the class's
// copyFieldsTo() override, with the field not copied by the table).

// What the model does with a field besides storing it.
struct VTRLFieldOptions
{
    bool archived = true; // written to keyed archives and read back from them
    bool copied = true;   // carried by copy()
    bool observed = true; // the table's setter announces the key to the object's observers
    bool keyed = true;    // value(key) answers it
    bool locked = true;   // read and written whole under the object's lock (an "atomic" field)
};

// One entry of a class's table: a field, or a key that value() derives from fields.
// Entries are compile-time constants; the model calls them for objects of their class
// (or a subclass) only.
class VTRLModelField
{
public:
    VTRLModelField(const VTRLModelField&) = delete;
    VTRLModelField& operator=(const VTRLModelField&) = delete;

    // The key (of value(), notices and archives).
    QString key() const { return QString::fromRawData(m_key.data(), m_key.size()); }
    const VTRLFieldOptions& options() const { return m_options; }

    // The field as value(key) answers it.
    virtual QVariant value(const VTRLModelObject& object) const = 0;
    // Writes the field of object under its key.
    virtual void encode(const VTRLModelObject& object, platform::KeyedArchiver& coder) const = 0;
    // Reads the field of object from its key (a value of another type fails the coder).
    virtual void decode(VTRLModelObject& object, platform::KeyedUnarchiver& coder) const = 0;
    // Sets the field of copy to that of object.
    virtual void copy(const VTRLModelObject& object, VTRLModelObject& copy) const = 0;

protected:
    constexpr VTRLModelField(QStringView key, VTRLFieldOptions options) : m_key(key), m_options(options) {}
    ~VTRLModelField() = default;

private:
    QStringView m_key; // a literal: the key's text lives as long as the program
    VTRLFieldOptions m_options;
};

// A class's table: its entries, in archive order.
template <class... Entries>
consteval std::array<const VTRLModelField*, sizeof...(Entries)> VTRLFieldTable(const Entries*... entries)
{
    return {entries...};
}

// How a field of type T appears: value() (value), in an archive (encode) and read back
// from one (decode: answers whether to store what it read). A type without a form has no
// specialization: its fields are neither keyed nor archived. A field may name a codec of
// its own instead (a struct with the same static functions).
template <class T> struct VTRLFieldCodec
{};

// The codec of a field that is only stored and copied: no answer for value(), no archive
// form (for types the model does not know, such as icons and devices).
struct VTRLStoredOnly
{};

namespace VTRLFieldForms {

template <class Codec, class T>
concept Keyed = requires(const T& v)
{
    {
        Codec::value(v)
        } -> std::same_as<QVariant>;
};

template <class Codec, class T>
concept Archived = requires(const T& v, platform::KeyedUnarchiver& coder, const QString& key, T& out)
{
    {
        Codec::encode(v)
        } -> std::same_as<QVariant>;
    {
        Codec::decode(coder, key, out)
        } -> std::same_as<bool>;
};

// Not constexpr: a table whose field is declared with a form its codec lacks (archived or
// keyed) stops compiling where it calls this.
inline void fieldDeclaresAFormItsCodecLacks() {}

} // namespace VTRLFieldForms

// A stored field: a member of class C of type T.
template <class C, class T, class Codec = VTRLFieldCodec<T>> class VTRLField final : public VTRLModelField
{
public:
    // A setter with a rule of its own (a notice under another key, a side effect, a
    // normalized value); reading and copying store through it.
    using Setter = void (C::*)(const T&);

    consteval VTRLField(QStringView key, T C::*member, VTRLFieldOptions options = {}, Setter setter = nullptr)
        : VTRLModelField(key, options), m_member(member), m_setter(setter)
    {
        if ((options.archived && !VTRLFieldForms::Archived<Codec, T>) ||
            (options.keyed && !VTRLFieldForms::Keyed<Codec, T>))
            VTRLFieldForms::fieldDeclaresAFormItsCodecLacks();
    }

    // The field of object (under the object's lock for a locked field).
    T get(const C& object) const
    {
        const VTRLModelObject& base = object;
        if (options().locked)
            return base.loadAtomic(object.*m_member);
        return object.*m_member;
    }

    // Stores value and, for an observed field, announces the key: the setter of a field
    // without a rule of its own.
    void set(C& object, T value) const
    {
        VTRLModelObject& base = object;
        if (options().locked)
            base.storeAtomic(object.*m_member, std::move(value));
        else
            object.*m_member = std::move(value);
        if (options().observed)
            base.didChangeValueForKey(key());
    }

    QVariant value(const VTRLModelObject& object) const override
    {
        if constexpr (VTRLFieldForms::Keyed<Codec, T>)
            return Codec::value(get(static_cast<const C&>(object)));
        else
            return {};
    }

    void encode(const VTRLModelObject& object, platform::KeyedArchiver& coder) const override
    {
        if constexpr (VTRLFieldForms::Archived<Codec, T>)
            coder.encodeObject(Codec::encode(get(static_cast<const C&>(object))), key());
    }

    void decode(VTRLModelObject& object, platform::KeyedUnarchiver& coder) const override
    {
        if constexpr (VTRLFieldForms::Archived<Codec, T>) {
            T read{};
            if (Codec::decode(coder, key(), read))
                store(static_cast<C&>(object), std::move(read));
        }
    }

    void copy(const VTRLModelObject& object, VTRLModelObject& copy) const override
    {
        store(static_cast<C&>(copy), get(static_cast<const C&>(object)));
    }

private:
    void store(C& object, T value) const
    {
        if (m_setter)
            (object.*m_setter)(value);
        else
            set(object, std::move(value));
    }

    T C::*m_member;
    Setter m_setter;
};

// A key that value() derives from the fields (a URL's file name, a volume's used bytes).
template <class C> class VTRLDerivedKey final : public VTRLModelField
{
public:
    using Answer = QVariant (*)(const C& object);

    consteval VTRLDerivedKey(QStringView key, Answer answer)
        : VTRLModelField(
              key, {.archived = false, .copied = false, .observed = false, .keyed = true, .locked = false}),
          m_answer(answer)
    {}

    QVariant value(const VTRLModelObject& object) const override
    {
        return m_answer(static_cast<const C&>(object));
    }
    void encode(const VTRLModelObject&, platform::KeyedArchiver&) const override {}
    void decode(VTRLModelObject&, platform::KeyedUnarchiver&) const override {}
    void copy(const VTRLModelObject&, VTRLModelObject&) const override {}

private:
    Answer m_answer;
};

namespace VTRLFieldForms {
template <class Getter> struct GetterOf;
template <class C, class R> struct GetterOf<R (C::*)() const>
{
    using Class = C;
    using Result = std::remove_cvref_t<R>;
};
} // namespace VTRLFieldForms

// The answer of a derived key that is a getter's result, in the form of its type:
// VTRLDerivedKey<VTRLPath>{u"filename", VTRLAnswerOf<&VTRLPath::filename>}.
template <auto Getter>
QVariant VTRLAnswerOf(const typename VTRLFieldForms::GetterOf<decltype(Getter)>::Class& object)
{
    using Result = typename VTRLFieldForms::GetterOf<decltype(Getter)>::Result;
    return VTRLFieldCodec<Result>::value((object.*Getter)());
}

// The forms of the field types. value() answers null for a null string, an empty URL, an
// invalid date and an absent optional; an archive holds nil for them (and for an empty
// list or set of the types below).

// A value an archive holds as itself: isNull tells the null value, read is the
// unarchiver's reader of the type.
template <class T, auto isNull, auto read> struct VTRLPlainCodec
{
    static QVariant value(const T& v) { return std::invoke(isNull, v) ? QVariant() : QVariant(v); }
    static QVariant encode(const T& v) { return v; }
    static bool decode(platform::KeyedUnarchiver& coder, const QString& key, T& out)
    {
        out = std::invoke(read, coder, key);
        return true;
    }
};

template <>
struct VTRLFieldCodec<QString>
    : VTRLPlainCodec<QString, &QString::isNull, &platform::KeyedUnarchiver::decodeString>
{};

template <>
struct VTRLFieldCodec<QUrl> : VTRLPlainCodec<QUrl, &QUrl::isEmpty, &platform::KeyedUnarchiver::decodeUrl>
{};

namespace VTRLFieldForms {
inline bool isInvalid(const QDateTime& date)
{
    return !date.isValid();
}
} // namespace VTRLFieldForms

template <>
struct VTRLFieldCodec<QDateTime>
    : VTRLPlainCodec<QDateTime, &VTRLFieldForms::isInvalid, &platform::KeyedUnarchiver::decodeDate>
{};

// Numbers and flags answer their own type.
template <class T>
requires std::same_as<T, bool> || std::same_as<T, qint32> || std::same_as<T, quint64> ||
    std::same_as<T, double>
struct VTRLFieldCodec<T>
{
    static QVariant value(T v) { return QVariant::fromValue(v); }
};

template <> struct VTRLFieldCodec<qint64>
{
    static QVariant value(qint64 v) { return QVariant::fromValue(v); }
    static QVariant encode(qint64 v) { return QVariant::fromValue(v); }
    // Absent reads as 0.
    static bool decode(platform::KeyedUnarchiver& coder, const QString& key, qint64& out)
    {
        out = coder.decodeInteger(key).value_or(0);
        return true;
    }
};

// Free values (annotations, a service's display value) as they are.
template <class T>
requires std::same_as<T, QVariant> || std::same_as<T, QVariantMap>
struct VTRLFieldCodec<T>
{
    static QVariant value(const T& v) { return QVariant(v); }
};

// A number or flag that may be unknown. Sizes in bytes (quint64) fail the coder when the
// archive holds a negative number.
template <class T> struct VTRLFieldCodec<std::optional<T>>
{
    static QVariant value(const std::optional<T>& v) { return v ? VTRLFieldCodec<T>::value(*v) : QVariant(); }
    static QVariant encode(const std::optional<T>& v) { return v ? QVariant::fromValue(*v) : QVariant(); }
    static bool decode(platform::KeyedUnarchiver& coder, const QString& key, std::optional<T>& out) requires
        std::same_as<T, qint64> || std::same_as<T, quint64> || std::same_as<T, bool>
    {
        if constexpr (std::same_as<T, qint64>)
            out = coder.decodeInteger(key);
        else if constexpr (std::same_as<T, quint64>)
            out = VTRLModelArchiving::decodeSize(coder, key);
        else
            out = coder.decodeBool(key);
        return true;
    }
};

// Strings as an NSArray, in order.
template <> struct VTRLFieldCodec<QStringList>
{
    static QVariant value(const QStringList& v) { return v; }
    static QVariant encode(const QStringList& v) { return v.isEmpty() ? QVariant() : QVariant(v); }
    static bool decode(platform::KeyedUnarchiver& coder, const QString& key, QStringList& out)
    {
        out = VTRLModelArchiving::decodeStrings(coder, key);
        return true;
    }
};

// Strings as an NSSet; value() and the archive list them sorted.
template <> struct VTRLFieldCodec<QSet<QString>>
{
    static QVariant value(const QSet<QString>& v) { return VTRLModelArchiving::sortedStrings(v); }
    static QVariant encode(const QSet<QString>& v) { return VTRLModelArchiving::stringSet(v); }
    static bool decode(platform::KeyedUnarchiver& coder, const QString& key, QSet<QString>& out)
    {
        out = VTRLModelArchiving::decodeStringSet(coder, key);
        return true;
    }
};

// Model objects: one as itself, a list in its order (an NSArray), a set in its stable
// order (an NSSet); a back reference as its object while that lives.
template <class T>
requires std::derived_from<T, VTRLModelObject>
struct VTRLFieldCodec<std::shared_ptr<T>>
{
    static QVariant value(const std::shared_ptr<T>& v) { return VTRLModelObject::variant(v); }
};

template <class T>
requires std::derived_from<T, VTRLModelObject>
struct VTRLFieldCodec<std::weak_ptr<T>>
{
    static QVariant value(const std::weak_ptr<T>& v) { return VTRLModelObject::variant(v.lock()); }
};

template <class T> struct VTRLFieldCodec<QList<std::shared_ptr<T>>>
{
    static QVariant value(const QList<std::shared_ptr<T>>& v) { return VTRLModelObject::variants(v); }
    static QVariant encode(const QList<std::shared_ptr<T>>& v) { return VTRLModelArchiving::modelArray(v); }
    static bool decode(platform::KeyedUnarchiver& coder, const QString& key, QList<std::shared_ptr<T>>& out)
    {
        out = VTRLModelArchiving::decodeArray<T>(coder, key);
        return true;
    }
};

template <class T> struct VTRLFieldCodec<VTRLObjectSet<T>>
{
    static QVariant value(const VTRLObjectSet<T>& v)
    {
        return VTRLModelObject::variants(VTRLSortedMembers(v));
    }
    static QVariant encode(const VTRLObjectSet<T>& v) { return VTRLModelArchiving::modelSet(v); }
    static bool decode(platform::KeyedUnarchiver& coder, const QString& key, VTRLObjectSet<T>& out)
    {
        out = VTRLModelArchiving::decodeSet<T>(coder, key);
        return true;
    }
};
