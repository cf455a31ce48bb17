// Vantrel, the main application.
#include "app/panes/PaneControllerClasses.h"
#include "app/shell/MainNib.h"
#include "platform/widgets/DisplayCheck.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before any Qt object: without a display Qt would abort with a message that does not
    // say how to run the application anyway.
    if (!platform::DisplayCheck::checkDisplay("Vantrel"))
        return 1;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setOrganizationDomain(QStringLiteral("orbecksoftware.com"));
    registerPaneControllerClasses();
    MainNib nib;
    nib.launch();
    return QApplication::exec();
}
