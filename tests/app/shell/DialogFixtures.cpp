/*
 * Sets up the shared main controller with a visible main window for a dialog test and takes both
 * down again. The controller gets a plain pointer to the window, which the fixture owns. On the
 * way down the window goes first and the queued work runs while the controller still exists.
 */
#include "DialogFixtures.h"

#include "WaitUntil.h"
#include "app/shell/VTRLDialog.h"
#include "app/shell/VTRLMainAppController.h"
#include "platform/plist/Bundle.h"

#include <QDir>

DialogFixture::DialogFixture() : m_mainWindow(std::make_unique<VTRLMainWindow>())
{
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    m_mainWindow->setGeometry(100, 100, 800, 600);
    m_mainWindow->show();
    VTRLMainAppController::setSharedInstance(new VTRLMainAppController);
    VTRLMainAppController::mainAppController()->setMainWindow(m_mainWindow.get());
    waitUntil([this] { return m_mainWindow->isVisible(); });
}

DialogFixture::~DialogFixture()
{
    VTRLDialog::setTestResponder({});
    // A dialog still fading ends with its window; its report and release run now, not in
    // a later test.
    m_mainWindow.reset();
    serveWhatIsQueued();
    VTRLMainAppController::destroySharedInstance();
    platform::Bundle::setMainBundlePath(QString());
}

QString shellReviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/shell");
    // Makes missing parent folders too, and an existing folder is no error.
    QDir().mkpath(folder);
    return folder;
}
