/*
 * Parses the embedded XML documents into tables of objects, interfaces and methods, and answers
 * member lookups and introspection from those tables. contract() parses both documents on first
 * use and does not change them afterwards, so readers on several threads need no lock and the
 * pointers from interfacesOf() stay valid. A separate table of protocol names drives the access
 * rules: protocolChain() walks it and grants() searches the resulting chain. busValue() and
 * dictionaryArray() use neither table; they give outgoing values the D-Bus types the answers
 * carry.
 */
#include "core/daemon/VTRLDaemonContract.h"

#include <QDBusArgument>
#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <limits>
#include <map>

namespace VTRLDaemonContract {

namespace {

struct Argument
{
    QString name;
    QString type;
    bool out = false;
};

// Keeps the single arguments beside the joined signatures in Method, because introspection() has
// to write out names and directions that a signature no longer holds.
struct MethodEntry
{
    Method method;
    QList<Argument> arguments;
};

struct Interface
{
    QString name;
    QList<MethodEntry> methods;
};

// When the resource cannot be opened both fields stay empty; when its XML is malformed only the
// objects are missing.
struct Document
{
    QString text;
    std::map<QString, QList<Interface>> objects; // by object path
};

// Expects the reader on the method's start element and leaves it on the matching end element,
// which readObject() relies on to find the next method. In arguments "s" and "u" with an out
// argument "as" give inSignature "su" and outSignature "as". An argument without a direction
// counts as in.
void readMethod(QXmlStreamReader& reader, Interface& interface)
{
    MethodEntry entry;
    entry.method.interface = interface.name;
    entry.method.name = reader.attributes().value(QLatin1String("name")).toString();
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("arg")) {
            Argument argument;
            argument.name = reader.attributes().value(QLatin1String("name")).toString();
            argument.type = reader.attributes().value(QLatin1String("type")).toString();
            argument.out = reader.attributes().value(QLatin1String("direction")) == QLatin1String("out");
            (argument.out ? entry.method.outSignature : entry.method.inSignature) += argument.type;
            entry.arguments.append(argument);
        } else if (reader.name() == QLatin1String("annotation") &&
                   reader.attributes().value(QLatin1String("name")) ==
                       QLatin1String("org.freedesktop.DBus.Method.NoReply")) {
            entry.method.noReply = reader.attributes().value(QLatin1String("value")) == QLatin1String("true");
        }
        // Moves to the end of this arg or annotation. Without it the next readNextStartElement()
        // would meet that end element, return false and drop the method's remaining arguments.
        reader.skipCurrentElement();
    }
    interface.methods.append(entry);
}

void readObject(QXmlStreamReader& reader, QList<Interface>& interfaces)
{
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("interface")) {
            reader.skipCurrentElement();
            continue;
        }
        Interface interface;
        interface.name = reader.attributes().value(QLatin1String("name")).toString();
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("method"))
                readMethod(reader, interface);
            else
                reader.skipCurrentElement();
        }
        interfaces.append(interface);
    }
}

// The root node holds one child node per object, named without the leading slash: a child named
// VTRLDaemonClient is filed under /VTRLDaemonClient, the form in which callers pass paths.
Document parse(const char* resource)
{
    Document document;
    QFile file(QString::fromLatin1(resource));
    if (!file.open(QIODevice::ReadOnly))
        return document;
    document.text = QString::fromUtf8(file.readAll());
    QXmlStreamReader reader(document.text);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("node"))
        return document;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("node")) {
            reader.skipCurrentElement();
            continue;
        }
        const QString path = u'/' + reader.attributes().value(QLatin1String("name")).toString();
        readObject(reader, document.objects[path]);
    }
    // A parse error discards the objects read before it too, so a damaged document serves no
    // members instead of an arbitrary part of them.
    if (reader.hasError())
        document.objects.clear();
    return document;
}

// The documents built into the library, read once; an unknown one is empty.
const Document& contract(const QString& resource)
{
    // Initialisation of a local static runs once, and other threads calling meanwhile wait for it,
    // so nobody sees a half-filled map. A new document must be added here before lookups can find
    // it.
    static const std::map<QString, Document> documents{
        {QString::fromLatin1(kDaemonDocument), parse(kDaemonDocument)},
        {QString::fromLatin1(kTrashWindowDocument), parse(kTrashWindowDocument)},
    };
    static const Document none;
    const auto found = documents.find(resource);
    return found == documents.end() ? none : found->second;
}

// Null means the document has no such object. The pointer refers into the static tables and is not
// the caller's to delete.
const QList<Interface>* interfacesOf(const QString& objectPath, const QString& resource)
{
    const Document& document = contract(resource);
    const auto found = document.objects.find(objectPath);
    return found == document.objects.end() ? nullptr : &found->second;
}

// Each query protocol and the one it extends.
const std::map<QString, QString>& extendedProtocols()
{
    // An empty second string marks a protocol that extends nothing and ends the walk in
    // protocolChain(), so the entries must not form a cycle. The keys also serve as the list of
    // known protocols for protocolOfInterface().
    static const std::map<QString, QString> table{
        {QString::fromLatin1(kManagementQuery), QString()},
        {QString::fromLatin1(kQuery), QString::fromLatin1(kManagementQuery)},
        {QString::fromLatin1(kQueryV2), QString::fromLatin1(kQuery)},
        {QString::fromLatin1(kQueryV3), QString::fromLatin1(kQueryV2)},
        {QString::fromLatin1(kConnectionEstablishment), QString()},
        {QString::fromLatin1(kManagementQueryCallback), QString()},
        {QString::fromLatin1(kQueryCallback), QString::fromLatin1(kManagementQueryCallback)},
        {QString::fromLatin1(kQueryCallbackV2), QString::fromLatin1(kQueryCallback)},
        {QString::fromLatin1(kQueryCallbackV3), QString::fromLatin1(kQueryCallbackV2)},
    };
    return table;
}

} // namespace

QString interfaceName(const QString& protocol)
{
    return QString::fromLatin1(kInterfacePrefix) + protocol;
}

QString protocolOfInterface(const QString& interface)
{
    const QString prefix = QString::fromLatin1(kInterfacePrefix);
    if (!interface.startsWith(prefix))
        return {};
    const QString protocol = interface.mid(prefix.size());
    // Only keys of the table count, so the trash window's two interfaces give an empty string
    // although they share the prefix.
    return extendedProtocols().contains(protocol) ? protocol : QString();
}

QString grantedProtocolForCallbackProtocol(const QString& callbackProtocol)
{
    // Pairs each callback version with the query protocol of the same version. The lookup is exact
    // and does not follow the extension chain, so a new callback version grants nothing until it
    // has its own pair.
    static const std::map<QString, QString> pairs{
        {QString::fromLatin1(kManagementQueryCallback), QString::fromLatin1(kManagementQuery)},
        {QString::fromLatin1(kQueryCallback), QString::fromLatin1(kQuery)},
        {QString::fromLatin1(kQueryCallbackV2), QString::fromLatin1(kQueryV2)},
        {QString::fromLatin1(kQueryCallbackV3), QString::fromLatin1(kQueryV3)},
    };
    const auto found = pairs.find(callbackProtocol);
    return found == pairs.end() ? QString() : found->second;
}

QStringList protocolChain(const QString& protocol)
{
    QStringList chain;
    QString current = protocol;
    while (!current.isEmpty()) {
        const auto found = extendedProtocols().find(current);
        // An unknown name anywhere along the way empties the whole result, so grants() then
        // refuses instead of working from a partial chain.
        if (found == extendedProtocols().end())
            return {};
        chain.append(current);
        current = found->second;
    }
    return chain;
}

// A grant covers the protocols it extends, not those that extend it: with VTRLDaemonQuery_v2
// granted, VTRLDaemonManagementQuery is in the chain and allowed, while VTRLDaemonQuery_v3 is not.
// An empty or unknown grant has an empty chain and allows nothing.
bool grants(const QString& granted, const QString& protocol)
{
    return !protocol.isEmpty() && protocolChain(granted).contains(protocol);
}

QString document(const QString& resource)
{
    return contract(resource).text;
}

QList<Method> methods(const QString& objectPath, const QString& resource)
{
    QList<Method> result;
    if (const QList<Interface>* interfaces = interfacesOf(objectPath, resource)) {
        for (const Interface& interface : *interfaces) {
            for (const MethodEntry& entry : interface.methods)
                result.append(entry.method);
        }
    }
    return result;
}

std::optional<Method> method(const QString& objectPath, const QString& interface, const QString& member,
                             const QString& resource)
{
    const QList<Interface>* interfaces = interfacesOf(objectPath, resource);
    if (!interfaces)
        return std::nullopt;
    for (const Interface& candidate : *interfaces) {
        // With an empty interface no candidate is skipped, and the first member of that name in
        // document order is returned.
        if (!interface.isEmpty() && candidate.name != interface)
            continue;
        for (const MethodEntry& entry : candidate.methods) {
            if (entry.method.name == member)
                return entry.method;
        }
    }
    return std::nullopt;
}

// Written from the parsed tables, not copied from the text, so annotations other than NoReply do
// not appear. The result has one top-level element per interface and no common root;
// introspectionDocument() puts the node element around it.
QString introspection(const QString& objectPath, const QString& resource)
{
    const QList<Interface>* interfaces = interfacesOf(objectPath, resource);
    if (!interfaces)
        return {};
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    for (const Interface& interface : *interfaces) {
        writer.writeStartElement(QStringLiteral("interface"));
        writer.writeAttribute(QStringLiteral("name"), interface.name);
        for (const MethodEntry& entry : interface.methods) {
            writer.writeStartElement(QStringLiteral("method"));
            writer.writeAttribute(QStringLiteral("name"), entry.method.name);
            for (const Argument& argument : entry.arguments) {
                writer.writeEmptyElement(QStringLiteral("arg"));
                writer.writeAttribute(QStringLiteral("name"), argument.name);
                writer.writeAttribute(QStringLiteral("type"), argument.type);
                writer.writeAttribute(QStringLiteral("direction"),
                                      argument.out ? QStringLiteral("out") : QStringLiteral("in"));
            }
            if (entry.method.noReply) {
                writer.writeEmptyElement(QStringLiteral("annotation"));
                writer.writeAttribute(QStringLiteral("name"),
                                      QStringLiteral("org.freedesktop.DBus.Method.NoReply"));
                writer.writeAttribute(QStringLiteral("value"), QStringLiteral("true"));
            }
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    return text;
}

// For a path the document does not describe, the answer is still a complete document, listing just
// the introspection interface.
QString introspectionDocument(const QString& objectPath, const QString& resource)
{
    return QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n") +
           introspection(objectPath, resource) +
           QStringLiteral("\n<interface name=\"org.freedesktop.DBus.Introspectable\">"
                          "<method name=\"Introspect\"><arg name=\"xml_data\" type=\"s\" direction=\"out\"/>"
                          "</method></interface>\n</node>\n");
}

QVariant busValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return value;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        // all_of() is true for an empty list, so an empty QVariantList goes out as an empty "as",
        // not "av". A mixed list such as "a" and 5 fails the test and is converted element by
        // element.
        const bool strings = std::all_of(list.cbegin(), list.cend(), [](const QVariant& element) {
            return element.typeId() == QMetaType::QString;
        });
        if (strings)
            return value.toStringList();
        QVariantList converted;
        for (const QVariant& element : list)
            converted.append(busValue(element));
        return converted;
    }
    case QMetaType::QVariantMap: {
        QVariantMap converted;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            converted.insert(it.key(), busValue(it.value()));
        return converted;
    }
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        // A qlonglong 42 becomes the int 42, while 3000000000 is above the int maximum of
        // 2147483647 and is returned with its type unchanged.
        if (ok && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return value;
    }
    case QMetaType::QDateTime:
        // Converting to UTC first makes the text independent of the sender's time zone: 14:30:00
        // at two hours ahead of UTC is written as 12:30:00Z. Qt::ISODate leaves out milliseconds.
        return value.toDateTime().toUTC().toString(Qt::ISODate);
    default:
        return value;
    }
}

QVariant dictionaryArray(const QVariantList& dictionaries)
{
    QDBusArgument argument;
    // Declaring the element type up front gives an empty list the signature "aa{sv}" as well. An
    // element that cannot be converted to a map is added as an empty dictionary.
    argument.beginArray(qMetaTypeId<QVariantMap>());
    for (const QVariant& element : dictionaries)
        argument << busValue(element).toMap();
    argument.endArray();
    return QVariant::fromValue(argument);
}

// A call may omit its interface, so a bare Introspect counts too. The bus objects ask this before
// looking up a member, since the tables need not list Introspect.
bool isIntrospectCall(const QString& interface, const QString& member)
{
    return (interface.isEmpty() || interface == QLatin1String("org.freedesktop.DBus.Introspectable")) &&
           member == QLatin1String("Introspect");
}

} // namespace VTRLDaemonContract
