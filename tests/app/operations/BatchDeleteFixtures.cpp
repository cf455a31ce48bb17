/*
 * Makes the picture folder under the build directory on request, and ties the main bundle path to
 * an object's lifetime through its constructor and destructor.
 */
#include "BatchDeleteFixtures.h"

#include "platform/plist/Bundle.h"

#include <QDir>

QString BatchDeleteFixtures::reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/uninstall");
    QDir().mkpath(folder);
    return folder;
}

BatchDeleteFixtures::ApplicationStrings::ApplicationStrings()
{
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
}

BatchDeleteFixtures::ApplicationStrings::~ApplicationStrings()
{
    platform::Bundle::setMainBundlePath(QString());
}
