/*
 * Runs a metadata query from the command line and prints its matches as JSON lines, or only their
 * number and the time taken. The arguments are sorted into expression, scopes and options, the
 * expression is parsed once up front for a readable error, and only then is the query set up. One
 * of three result handlers follows: counting, paths alone, or chosen attributes. The handlers
 * capture locals by reference and the function returns right after the run, so the query has to
 * finish within the call.
 */
#include "tools/probe/JsonLines.h"
#include "tools/probe/Probe.h"

#include "core/support/VTRLMetadataQuery.h"

#include "platform/query/MetadataItem.h"
#include "platform/query/MetadataPredicate.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Dates are handled here to get UTC ISO text, and maps are walked recursively so that a date
// inside a map gets the same form. Invalid and null values both become null; types without a case
// of their own are left to Qt's conversion.
QJsonValue toJson(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toUTC().toString(Qt::ISODate);
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(v.toStringList());
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            o.insert(it.key(), toJson(it.value()));
        return o;
    }
    default:
        return QJsonValue::fromVariant(v);
    }
}

// query EXPR [SCOPE...] [--attr NAME]... [--limit N] [--stats]
// One JSON object per match: {"path": ...}, or with --attr the chosen attributes,
// printed as the matches are found (memory stays flat however many match). With --stats
// only {"count": N, "milliseconds": T}: the run's own time, without the program's start.
int runQuery(const QStringList& args)
{
    if (args.isEmpty())
        return probe::usage("query");
    QString expression;
    QStringList scopes;
    QStringList attributes;
    unsigned limit = 0;
    bool stats = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // The bounds test makes a trailing --attr fail this branch and fall through to the one for
        // unknown options, so a missing value ends in the usage text. The same holds for --limit.
        if (a == QLatin1String("--attr") && i + 1 < args.size()) {
            attributes.append(args[++i]);
        } else if (a == QLatin1String("--limit") && i + 1 < args.size()) {
            bool ok = false;
            // toUInt() clears the flag for text such as "-1" or "ten", so a bad number is refused
            // and not taken as 0.
            limit = args[++i].toUInt(&ok);
            if (!ok)
                return probe::usage("query");
        } else if (a == QLatin1String("--stats")) {
            stats = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return probe::usage("query");
        } else if (expression.isNull()) {
            // The first free argument is the expression and later ones are scopes; options may
            // stand anywhere between them.
            expression = a;
        } else {
            scopes.append(a);
        }
    }
    QString error;
    if (!platform::MetadataPredicate::parse(expression, &error))
        return probe::fail(QStringLiteral("not a query: %1").arg(error));

    VTRLMetadataQuery query;
    query.setString(expression);
    query.setSearchScopes(scopes);
    query.setMaximumNumberOfResults(limit);
    // --stats wins over --attr: just the path is fetched and the attribute names are dropped, so
    // the time measured does not include fetching the chosen attributes.
    const bool pathsOnly = stats || attributes.isEmpty();
    query.setAttributes(pathsOnly ? QStringList{QString::fromLatin1(platform::MetadataAttribute::kPath)}
                                  : attributes);

    if (stats) {
        qint64 count = 0;
        QElapsedTimer timer;
        timer.start();
        // The count is printed straight after this call. Counting happens inside the timed span,
        // but no match is converted or printed there.
        query.executeWithResultHandler([&](const QVariant&) {
            ++count;
            return true;
        });
        probe::printJson(
            {{QStringLiteral("count"), count}, {QStringLiteral("milliseconds"), timer.nsecsElapsed() / 1e6}});
        return 0;
    }
    probe::JsonLines out;
    if (pathsOnly) {
        query.executeWithResultHandler([&](const QVariant& path) {
            out.appendStringMember("path", path.toString());
            return true;
        });
        return 0;
    }
    query.executeWithResultHandler([&](const QVariant& result) {
        // One attribute gives its value, several a map of them.
        const QVariantMap values =
            attributes.size() == 1 ? QVariantMap{{attributes.front(), result}} : result.toMap();
        // Built from the names asked for and not from the result: an attribute the item lacks
        // looks up an invalid value and prints as null, so each line carries the same keys. Naming
        // an attribute twice still gives one member.
        QJsonObject line;
        for (const QString& attribute : attributes)
            line.insert(attribute, toJson(values.value(attribute)));
        out.append(line);
        return true;
    });
    return 0;
}

probe::Registration query{"query", "query EXPR [SCOPE...] [--attr NAME]... [--limit N] [--stats]", &runQuery};

} // namespace
