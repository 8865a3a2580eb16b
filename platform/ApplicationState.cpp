/*
 * Takes the answer from Qt's application state, and stays false while no QGuiApplication exists,
 * as in a program that runs only a plain QCoreApplication.
 */
#include "platform/ApplicationState.h"

#include <QGuiApplication>

namespace platform {
namespace {

class GuiApplicationState : public ApplicationState {
public:
    bool isActive() const override {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
               QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
};

GuiApplicationState& guiApplicationState() {
    static GuiApplicationState state;
    return state;
}

} // namespace

QUIVER_DEFINE_SERVICE(ApplicationState, guiApplicationState())

} // namespace platform
