#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The running application on the session bus: it owns "com.orbecksoftware.Vantrel" and
// serves the desktop's application interface at "/com/orbecksoftware/Vantrel", so that the
// desktop and a second start reach it. Only callers of the bus's own user are heard.
class ApplicationBusService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static constexpr char kServiceName[] = "com.orbecksoftware.Vantrel";
    static constexpr char kObjectPath[] = "/com/orbecksoftware/Vantrel";
    static constexpr char kInterface[] = "org.freedesktop.Application";
    // The action that routes items as the "--files" option does.
    static constexpr char kFilesAction[] = "files";

    struct Handlers
    {
        std::function<void()> activate;                      // a bare start: show the application
        std::function<void(const QString& path)> openFile;   // one open-file request
        std::function<void(const QStringList& paths)> files; // the items of "--files"
    };

    explicit ApplicationBusService(Handlers handlers, QObject* parent = nullptr);
    ~ApplicationBusService() override;

    // Serves on the bus and takes the name. False when another process owns the name
    // (then nothing is served) or the bus cannot be used.
    bool registerOn(QDBusConnection bus);

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& actionName, const QVariantList& parameter,
                                     const QVariantMap& platformData);

private:
    bool callerIsOwnUser() const;

    Handlers m_handlers;
    std::optional<QDBusConnection> m_bus;
};
