#include "app/services/setup/VTRLSetupController.h"

bool VTRLSetupController::run(const std::function<void()>& block)
{
    (void)block;
    return false;
}
