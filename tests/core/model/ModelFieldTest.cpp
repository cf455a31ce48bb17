// The contract of field tables that model classes build on, shown with two small classes
// of this test's own: what each option of a field does, the order of archived keys along
// the class chain, a key a subclass answers in place of its parent, a setter with a rule
// of its own, and a codec that leaves a field alone.

#include "core/model/VTRLModelArchiving.h"
#include "core/model/VTRLModelField.h"
#include "core/model/VTRLModelObservation.h"

#include <gtest/gtest.h>

using platform::PropertyList::Uid;

namespace {

// The members are public so that the field tables can point to them and the tests can read what
// was stored without going through value().
class FieldTestBase : public VTRLModelObject
{
public:
    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    void setName(const QString& name);
    void setNote(const QString& note);
    void setScratch(const QString& scratch);
    void setLevel(qint64 level);
    // A rule of its own: stores the name upper-cased and counts its calls.
    void setTitle(const QString& title);
    // Not part of the field table, so a copy or an object read back starts at 0 and counts only
    // its own calls.
    int titleCalls = 0;

    // Only declared here: the fields point to members of the class and are defined once it is
    // complete.
    struct Fields;
    QString m_name;
    QString m_note;
    QString m_scratch;
    QString m_title;
    // The default is neither 0 nor a value the tests set, so it can be told apart from a decoded
    // number.
    qint64 m_level = 7;
};

// Reads "level" only when the archive holds a positive number.
struct PositiveLevel : VTRLFieldCodec<qint64>
{
    // Replaces only the reading side; writing is inherited, so a negative level still reaches the
    // archive. A missing number becomes 0 and is refused like -1, while 3 is accepted. Since out
    // is overwritten even on refusal, the false result alone says that it must not be stored.
    static bool decode(platform::KeyedUnarchiver& coder, const QString& key, qint64& out)
    {
        out = coder.decodeInteger(key).value_or(0);
        return out > 0;
    }
};

struct FieldTestBase::Fields
{
    static constexpr VTRLField name{u"name", &FieldTestBase::m_name};
    // Still archived and keyed, but a change is not announced and a copy starts without it.
    static constexpr VTRLField note{u"note", &FieldTestBase::m_note, {.copied = false, .observed = false}};
    static constexpr VTRLField scratch{
        u"scratch", &FieldTestBase::m_scratch, {.archived = false, .keyed = false}};
    // The fourth argument is the setter through which copying and unarchiving store the value, in
    // place of writing the member directly.
    static constexpr VTRLField title{u"title", &FieldTestBase::m_title, {}, &FieldTestBase::setTitle};
    // The template arguments are spelled out because nothing in the initializer names the codec.
    static constexpr VTRLField<FieldTestBase, qint64, PositiveLevel> level{u"level", &FieldTestBase::m_level};
    // Computed from the name on each request; it has no member behind it and does not appear among
    // the archived keys.
    static constexpr VTRLDerivedKey<FieldTestBase> shout{
        u"shout", [](const FieldTestBase& o) { return QVariant(o.m_name.toUpper()); }};
    // The order of this list is the order in which the fields are archived, so moving an entry
    // changes the bytes.
    static constexpr auto table = VTRLFieldTable(&name, &note, &scratch, &title, &level, &shout);
};

const VTRLModelClass& FieldTestBase::staticModelClass()
{
    // Made on first use, so a subclass can ask for its parent's description whatever the order of
    // initialization. The null pointer marks the top of this chain.
    static const VTRLModelClass cls(QStringLiteral("FieldTestBase"), nullptr,
                                    &VTRLModelClass::make<FieldTestBase>, Fields::table);
    return cls;
}

void FieldTestBase::setName(const QString& name)
{
    // Storing through the field and not by assignment is what lets observers hear of the change.
    Fields::name.set(*this, name);
}

void FieldTestBase::setNote(const QString& note)
{
    Fields::note.set(*this, note);
}

void FieldTestBase::setScratch(const QString& scratch)
{
    Fields::scratch.set(*this, scratch);
}

void FieldTestBase::setLevel(qint64 level)
{
    Fields::level.set(*this, level);
}

void FieldTestBase::setTitle(const QString& title)
{
    ++titleCalls;
    // The field's set() has to store the member itself: if it went back to the setter, this call
    // would never end.
    Fields::title.set(*this, title.toUpper());
}

class FieldTestDerived : public FieldTestBase
{
public:
    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    struct Fields;
    QString m_extra;
};

struct FieldTestDerived::Fields
{
    static constexpr VTRLField extra{u"extra", &FieldTestDerived::m_extra};
    // Answers in place of the base's derived key.
    static constexpr VTRLDerivedKey<FieldTestDerived> shout{
        u"shout", [](const FieldTestDerived& o) { return QVariant(o.m_extra + QStringLiteral("!")); }};
    static constexpr auto table = VTRLFieldTable(&extra, &shout);
};

const VTRLModelClass& FieldTestDerived::staticModelClass()
{
    // The parent given here is what brings in the base's fields, ahead of the subclass's own.
    static const VTRLModelClass cls(QStringLiteral("FieldTestDerived"), &FieldTestBase::staticModelClass(),
                                    &VTRLModelClass::make<FieldTestDerived>, Fields::table);
    return cls;
}

// Gives each field a value of its own. The title is stored as "T" with titleCalls at 1, and
// m_extra is assigned directly because it has no setter.
std::shared_ptr<FieldTestDerived> filled()
{
    auto object = std::make_shared<FieldTestDerived>();
    object->setName("n");
    object->setNote("note");
    object->setScratch("s");
    object->setTitle("t");
    object->setLevel(3);
    object->m_extra = "x";
    return object;
}

// The root object's keys in the order their values were written to the archive.
QStringList archivedKeysInOrder(const QByteArray& bytes)
{
    const QVariantMap archive = platform::PropertyList::fromData(bytes).toMap();
    const QVariantList objects = archive.value("$objects").toList();
    const QVariantMap root =
        objects.value(qsizetype(archive.value("$top").toMap().value("root").value<Uid>().value)).toMap();
    // Values get rising Uids as they are written, so sorting by Uid restores the order that
    // QVariantMap lost. Two keys that refer to one object would collapse into one entry, so the
    // values compared must all differ.
    QMap<quint64, QString> byUid;
    for (auto it = root.cbegin(); it != root.cend(); ++it) {
        if (it.key() != QLatin1String("$class"))
            byUid.insert(it.value().value<Uid>().value, it.key());
    }
    return byUid.values();
}

} // namespace

TEST(ModelField, EachOptionDecidesWhatTheModelDoesWithTheField)
{
    const auto object = filled();
    QStringList notices;
    // Attached after filled(), so only the three changes below can be recorded.
    VTRLModelObservation observation(object, QString(), [&](const QString& key) { notices.append(key); });
    object->setName("n2");
    object->setNote("note2");
    object->setScratch("s2");
    EXPECT_EQ(notices, (QStringList{"name", "scratch"})) << "an unobserved field is not announced";

    EXPECT_EQ(object->value("name"), QVariant("n2"));
    EXPECT_FALSE(object->value("scratch").isValid()) << "not keyed";
    EXPECT_FALSE(object->value("noSuchKey").isValid());

    EXPECT_EQ(archivedKeysInOrder(VTRLModelArchiving::archivedData(object)),
              (QStringList{"name", "note", "title", "level", "extra"}))
        << "the base's archived fields in table order, then the subclass's; not the unarchived one";

    const auto copy = std::dynamic_pointer_cast<FieldTestDerived>(object->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_name, "n2");
    EXPECT_EQ(copy->m_scratch, "s2");
    EXPECT_EQ(copy->m_extra, "x");
    // Null and not merely empty: the copy's note was left as the constructor made it.
    EXPECT_TRUE(copy->m_note.isNull()) << "not copied";
}

TEST(ModelField, ASubclassKeyAnswersInPlaceOfItsParents)
{
    const auto object = filled();
    // The subclass builds "x!" from m_extra; the base's answer would have been "N".
    EXPECT_EQ(object->value("shout"), QVariant("x!"));
    auto base = std::make_shared<FieldTestBase>();
    base->setName("n");
    EXPECT_EQ(base->value("shout"), QVariant("N"));
}

TEST(ModelField, ReadingAndCopyingStoreThroughASetterWithARuleOfItsOwn)
{
    const auto object = filled();
    const auto copy = std::dynamic_pointer_cast<FieldTestDerived>(object->copy());
    ASSERT_TRUE(copy);
    // The count is the copy's own. A copy that wrote the member directly would leave it at 0.
    EXPECT_EQ(copy->titleCalls, 1);
    EXPECT_EQ(copy->m_title, "T");

    const auto read =
        VTRLModelArchiving::unarchivedRoot<FieldTestDerived>(VTRLModelArchiving::archivedData(object));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->titleCalls, 1);
    EXPECT_EQ(read->m_title, "T");
    EXPECT_EQ(read->m_level, 3);
}

TEST(ModelField, ACodecMayLeaveTheFieldAsTheClassMadeIt)
{
    const auto object = filled();
    // -1 is written as it is and refused on reading. Had the codec's result been stored anyway,
    // the level would be -1 and not 7.
    object->setLevel(-1);
    const auto read =
        VTRLModelArchiving::unarchivedRoot<FieldTestDerived>(VTRLModelArchiving::archivedData(object));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->m_level, 7) << "the default stands";
}
