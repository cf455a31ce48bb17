#pragma once

#include <QString>

// The user's setting for interface sound effects.
class VTRLSoundAuxilaries
{
public:
    VTRLSoundAuxilaries() = delete;

    // The user's "com.apple.sound.uiaudio.enabled" in the domain "com.apple.systemsound";
    // true when it was never written.
    static bool shouldPlayUserInterfaceSoundEffects();

    // Plays the named interface sound when the user allows them. This stack has no sound
    // output, so nothing is heard; the setting is still honoured.
    static void playUserInterfaceSoundEffectWithName(const QString& name);
};
