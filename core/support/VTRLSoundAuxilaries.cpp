/*
 * Reads the user's sound-effects preference and checks it before a named sound may go ahead.
 */
#include "core/support/VTRLSoundAuxilaries.h"

#include "platform/plist/PreferenceDomains.h"

bool VTRLSoundAuxilaries::shouldPlayUserInterfaceSoundEffects()
{
    const QVariant enabled =
        platform::preferenceValue(QStringLiteral("com.apple.sound.uiaudio.enabled"),
                                  QStringLiteral("com.apple.systemsound"), platform::PreferenceHost::AnyHost);
    // isValid() is tested first because toBool() on a missing value gives false and would read as
    // switched off.
    return !enabled.isValid() || enabled.toBool();
}

void VTRLSoundAuxilaries::playUserInterfaceSoundEffectWithName(const QString& name)
{
    if (name.isEmpty() || !shouldPlayUserInterfaceSoundEffects())
        return;
    // No sound output in this stack: an allowed sound is silent.
}
