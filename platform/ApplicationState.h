#pragma once
// Whether Quiver is the active application (one of its windows has the
// keyboard focus). The default asks the GUI application; tests install their
// own answer. Main thread only.
#include <functional>

namespace platform {

bool isApplicationActive();

// Replaces the answer of isApplicationActive(); an empty function restores
// the default.
using ApplicationActiveFunction = std::function<bool()>;
void setApplicationActiveFunction(ApplicationActiveFunction function);

} // namespace platform
