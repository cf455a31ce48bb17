#pragma once

#include <functional>

// The user's consent to the community service, which shares which files belong to which
// application: searches consult the service only while it is given. Kept in the user
// defaults ("UseKwivo", absent false; "AskForKwivoUsage", absent true); every write of the
// consent is announced as "KwivoUsageDidChange" on the default notification centre.
//
// Callers ask first when shouldAskForKwivoUsgae() says so and go on in the block with the
// answer; otherwise they read kwivoIsEnabled() and go on at once.
class VTRLKwivoAuxiliaries
{
public:
    VTRLKwivoAuxiliaries() = delete;

    static bool kwivoIsEnabled();
    // False while the consent is given; otherwise whether the user still lets us ask.
    static bool shouldAskForKwivoUsgae();
    // Shows the consent dialog over the main window and stores the choice: the consent
    // (announced whatever it is), then whether to ask again (not when the box was
    // ticked); then calls the block, if any, with the consent.
    static void askForKwivoUsage(std::function<void(bool)> completion);
    // Stores the consent and announces it.
    static void enableKwivo(bool enable);
    static void toggleKwivoUsage();
    // Posts "KwivoUsageDidChange" (no object, no user info) on the main thread: at once
    // there, queued from any other thread.
    static void postDidChangeNotification();
};
