#pragma once

#include "app/shell/model/MountRules.h"
#include "app/shell/model/VTRLPaneDescription.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

// The one road of items from outside the panes (the command line, a drop on the window,
// the Open panel, open requests, applications trashed by hand) into the pane that fits
// them: one pane opens at once, several are offered in the pane selection dialog. Owned by
// the main controller; main thread only.
class VTRLMountController : public QObject
{
    Q_OBJECT
public:
    // The routing waits this long after a request, and the selection dialog this long
    // after the routing.
    static constexpr int kMountDelayMs = 1;
    static constexpr int kDialogDelayMs = 100;

    explicit VTRLMountController(QObject* parent = nullptr);

    // True from the moment a selection dialog is scheduled until its completion has run.
    bool dialogOpen() const { return m_dialogOpen; }

    QMap<QString, int> UTIsOfURLs(const QList<QUrl>& urls) const;
    bool archiveMounted(const QList<QUrl>& urls) const;
    // Whether a drop or an open request is taken.
    bool canMountURLs(const QList<QUrl>& urls) const;
    // Routes the items on a later pass of the event loop, and only once no dialog is open.
    // While a selection dialog is pending or shown, the request is refused with a beep.
    void mountURLs(const QList<QUrl>& urls);
    // Routes the items now.
    void delayedMountURLs(const QList<QUrl>& urls);

    // The rules that tell signed and protected applications (by default the shared
    // protection revisor's); tests give their own.
    void setProtection(const MountRules::Protection& protection) { m_protection = protection; }

    // Where panes are found and opened: by default the main controller's pane selection
    // controller; tests give their own.
    struct Panes
    {
        std::function<VTRLPaneDescriptionPtr(const QString& path)> descriptionForPath;
        std::function<void(const QString& path, const QVariant& item)> selectPaneForPath;
    };
    void setPanes(const Panes& panes) { m_panes = panes; }

private:
    MountRules::Protection protection() const;
    Panes panes() const;
    void routeWhenNoDialogIsOpen(const QList<QUrl>& urls);

    bool m_dialogOpen = false;
    std::optional<MountRules::Protection> m_protection;
    std::optional<Panes> m_panes;
};
