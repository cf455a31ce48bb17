#pragma once

#include <functional>

// The first-run assistant.
class VTRLSetupController
{
public:
    VTRLSetupController() = default;
    virtual ~VTRLSetupController() = default;

    // Shows the assistant modally when it is needed and returns once it has closed;
    // answers whether it was shown. The block is the caller's to run afterwards: run()
    // never calls it. Shows nothing yet and answers false.
    virtual bool run(const std::function<void()>& block);
};
