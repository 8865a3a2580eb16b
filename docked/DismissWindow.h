#pragma once
// Takes a window off the screen now and frees it from the event loop: the
// command that closes it may run inside an event handler of one of its views.
// Shared by the window controller and its helpers.
#include <memory>

template <class W>
void dismissWindow(std::unique_ptr<W> window) {
    if (!window) return;
    window->close();
    window.release()->deleteLater();
}
