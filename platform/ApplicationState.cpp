#include "platform/ApplicationState.h"

#include <QGuiApplication>

namespace platform {
namespace {

ApplicationActiveFunction& activeFunction() {
    static ApplicationActiveFunction function;
    return function;
}

} // namespace

bool isApplicationActive() {
    if (activeFunction()) return activeFunction()();
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void setApplicationActiveFunction(ApplicationActiveFunction function) { activeFunction() = std::move(function); }

} // namespace platform
