/*
 * Turns a pane bundle's executable into a live window. A static loader checks the plug-in and has
 * its factory make a pane, and the window then holds that pane together with its view. The pane
 * hears of its selection around showing and of its unselection around closing, where the last call
 * comes from the event loop.
 */
#include "companions/prefpane/host/PaneWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QJsonObject>
#include <QPluginLoader>
#include <QVBoxLayout>

std::unique_ptr<PaneWindow> PaneWindow::load(const PaneBundle& pane, QString* error)
{
    const auto fail = [error](const QString& why) -> std::unique_ptr<PaneWindow> {
        if (error)
            *error = why;
        return nullptr;
    };
    // The loader is dropped without unloading: the pane's code stays for the program's life.
    QPluginLoader loader(pane.executablePath());
    // Qt reads metadata without loading the library, so a plug-in of another interface is turned
    // away below before its code runs.
    const QJsonObject metaData = loader.metaData();
    // A file that is no plug-in has no metadata; loading it tells why.
    if (metaData.isEmpty() && !loader.load())
        return fail(loader.errorString());
    const QString iid = metaData.value(QStringLiteral("IID")).toString();
    if (iid != QLatin1String(VTRLPreferencePaneFactory_iid))
        return fail(QStringLiteral("%1 is a plug-in of %2, not a preference pane (%3)")
                        .arg(pane.executablePath(), iid.isEmpty() ? QStringLiteral("no interface") : iid,
                             QLatin1String(VTRLPreferencePaneFactory_iid)));
    if (!loader.load())
        return fail(loader.errorString());
    auto* factory = qobject_cast<VTRLPreferencePaneFactory*>(loader.instance());
    if (!factory)
        return fail(QStringLiteral("%1 offers no preference pane: %2")
                        .arg(pane.executablePath(), loader.errorString()));
    std::unique_ptr<VTRLPreferencePaneInterface> made = factory->createPane(pane.path);
    if (!made || !made->mainView())
        return fail(QStringLiteral("%1 made no pane").arg(pane.executablePath()));
    return std::unique_ptr<PaneWindow>(new PaneWindow(pane, std::move(made)));
}

// m_view asks m_pane, not the parameter, which has been moved from by then; this relies on m_pane
// being declared before m_view.
PaneWindow::PaneWindow(const PaneBundle& bundle, std::unique_ptr<VTRLPreferencePaneInterface> pane)
    : m_bundle(bundle), m_pane(std::move(pane)), m_view(m_pane->mainView())
{
    setWindowTitle(m_bundle.name);
    if (const QString icon = m_bundle.iconPath(); !icon.isEmpty())
        setWindowIcon(QIcon(icon));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window keeps to the size the view asks for and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_view);
}

// Left to the default order, m_pane would be destroyed as a member before QWidget deletes its
// children. A view already gone reads as null here, and deleting null does nothing.
PaneWindow::~PaneWindow()
{
    // The view goes before the pane that made it.
    delete m_view.data();
    m_pane.reset();
}

void PaneWindow::present()
{
    m_pane->willSelect();
    show();
    raise();
    activateWindow();
    m_pane->didSelect();
}

void PaneWindow::closeEvent(QCloseEvent* event)
{
    m_pane->willUnselect();
    event->accept();
    // Once the window is hidden.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pane->didUnselect();
            // main switches off quitting on the last closed window, so this call ends exec(),
            // after didUnselect has returned.
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}
