/*
 * Keeps two user defaults, the consent and whether to ask for it, and runs the dialog that sets
 * both. Consent changes go through enableKwivo(), which stores first and then notifies.
 */
#include "app/operations/VTRLKwivoAuxiliaries.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/plist/UserDefaults.h"
#include "platform/proc/MainQueue.h"

namespace {

const QString kUseKwivo = QStringLiteral("UseKwivo");
const QString kAskForKwivoUsage = QStringLiteral("AskForKwivoUsage");

using KitStrings::text;

} // namespace

bool VTRLKwivoAuxiliaries::kwivoIsEnabled()
{
    return platform::UserDefaults::standard().boolValue(kUseKwivo);
}

bool VTRLKwivoAuxiliaries::shouldAskForKwivoUsgae()
{
    if (kwivoIsEnabled())
        return false;
    // A bare boolValue() could not tell a missing key from a stored 0: nothing stored gives true,
    // a stored 0 gives false.
    const QVariant ask = platform::UserDefaults::standard().value(kAskForKwivoUsage);
    return !ask.isValid() || platform::UserDefaults::standard().boolValue(kAskForKwivoUsage);
}

void VTRLKwivoAuxiliaries::askForKwivoUsage(std::function<void(bool)> completion)
{
    auto dialog = VTRLMessageDialog::dialog();
    dialog->setTitle(text("_KWIVO_DIALOG_LABEL_"));
    dialog->setMessage(text("_KWIVO_DIALOG_MESSAGE_"));
    dialog->setCheckBoxTitle(text("_KWIVO_DIALOG_CHECK_BOX_LABEL_"));
    dialog->setShowCheckBox(true);
    dialog->setCheckBoxState(0);
    dialog->setButtons(3);
    dialog->setConfirmButtonTitle(text("_USE_"));
    dialog->setDenyButtonTitle(text("_DONT_USE_"));
    // The handler runs while the dialog closes, so the dialog is still there to be read; it
    // holds the handler, so the handler must not hold it.
    VTRLMessageDialog* shown = dialog.get();
    dialog->beginModalForWindow(nullptr, [shown, completion = std::move(completion)](int result) {
        // Closing the dialog with any other result counts as a refusal and is stored as one.
        const bool consent = result == VTRLMessageDialog::kConfirmTag;
        enableKwivo(consent);
        const bool ticked = shown->checkBoxState() != 0;
        // The value is the box inverted: ticked stores 0, which stops later questions even after a
        // refusal.
        platform::UserDefaults::standard().setValue(kAskForKwivoUsage, ticked ? 0 : 1);
        if (completion)
            completion(consent);
    });
}

void VTRLKwivoAuxiliaries::enableKwivo(bool enable)
{
    platform::UserDefaults::standard().setValue(kUseKwivo, enable);
    // Comes after the write, so an observer reading kwivoIsEnabled() sees the new value.
    postDidChangeNotification();
}

void VTRLKwivoAuxiliaries::toggleKwivoUsage()
{
    // The ask-again default stays untouched, so switching off can bring the question back.
    enableKwivo(!kwivoIsEnabled());
}

void VTRLKwivoAuxiliaries::postDidChangeNotification()
{
    const auto post = [] {
        platform::NotificationCenter::defaultCenter().post(QStringLiteral("KwivoUsageDidChange"));
    };
    if (platform::MainQueue::isMainThread())
        post();
    else
        platform::MainQueue::async(post);
}
