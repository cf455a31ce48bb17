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
};
