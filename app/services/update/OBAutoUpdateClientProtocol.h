#pragma once

// What the update checker tells its client. Every message is optional: the default answers
// "not answered" (false), and the checker goes on as if nothing received it. All arrive on
// the main thread.
class OBAutoUpdateClientProtocol
{
public:
    virtual ~OBAutoUpdateClientProtocol() = default;

    // The outcome of a check: 1 a newer build exists, 0 none, -1 no update information.
    virtual bool updateResult(int result)
    {
        static_cast<void>(result);
        return false;
    }
    // A check flow has ended (whatever its outcome).
    virtual bool updateDidEnd() { return false; }

    // The install is about to run: the client prepares before answering.
    virtual bool prepareForUpdateInstall() { return false; }
    // The install is about to run: the client prepares after answering and then calls the
    // checker's continueInstall, or cancelInstallByClient to keep the installer from running.
    virtual bool prepareForUpdateInstallAsync() { return false; }
    // The install attempt has ended without replacing the application.
    virtual bool updateInstallFailed() { return false; }
};
