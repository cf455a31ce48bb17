// vantrel-probe VERB [ARGS...]: a developer's window into VantrelCore.
#include "Probe.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>

#include <cstdio>
#include <map>
#include <string>

namespace probe {

namespace {
struct VerbEntry
{
    const char* usage;
    VerbFunction run;
};
std::map<std::string, VerbEntry>& verbs()
{
    static std::map<std::string, VerbEntry> table;
    return table;
}
} // namespace

Registration::Registration(const char* name, const char* usageText, VerbFunction run)
{
    verbs()[name] = VerbEntry{usageText, run};
}

void printJson(const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int fail(const QString& message)
{
    const QByteArray line =
        QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact);
    std::fprintf(stderr, "%s\n", line.constData());
    return 2;
}

int usage(const char* verb)
{
    auto it = verbs().find(verb);
    return fail(QStringLiteral("usage: vantrel-probe %1")
                    .arg(QString::fromUtf8(it == verbs().end() ? verb : it->second.usage)));
}

QUrl fileURL(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

} // namespace probe

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("help")) {
        std::fprintf(args.isEmpty() ? stderr : stdout, "usage: vantrel-probe VERB [ARGS...]\nverbs:\n");
        for (const auto& [name, entry] : probe::verbs())
            std::fprintf(args.isEmpty() ? stderr : stdout, "  %s\n", entry.usage);
        return args.isEmpty() ? 2 : 0;
    }
    const QString verb = args.takeFirst();
    auto it = probe::verbs().find(verb.toStdString());
    if (it == probe::verbs().end())
        return probe::fail(QStringLiteral("unknown verb: %1 (see vantrel-probe --help)").arg(verb));
    return it->second.run(args);
}
