#include "app/shell/VTRLMainAppController.h"

namespace {

VTRLMainAppController* sharedController = nullptr;
constexpr int kBarHeight = 70;

} // namespace

VTRLMainAppController* VTRLMainAppController::mainAppController()
{
    if (!sharedController)
        sharedController = new VTRLMainAppController;
    return sharedController;
}

void VTRLMainAppController::destroySharedInstance()
{
    delete sharedController;
    sharedController = nullptr;
}

void VTRLMainAppController::positionSheet(QWidget* sheet) const
{
    if (!m_mainWindow || !sheet)
        return;
    const QRect frame = m_mainWindow->geometry();
    sheet->move(frame.x() + (frame.width() - sheet->width()) / 2, frame.y() + kBarHeight);
}
