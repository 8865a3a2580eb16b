#pragma once
// Whether Quiver is the active application (one of its windows has the
// keyboard focus). A process-wide service: the program's instance asks the
// GUI application (false without one); tests install their own answer.
// Main thread only.
#include "platform/Service.h"

namespace platform {

class ApplicationState {
    QUIVER_SERVICE(ApplicationState)
public:
    virtual ~ApplicationState() = default;
    virtual bool isActive() const = 0;
};

} // namespace platform
