#pragma once

// Small helpers over an xcb connection, shared by the platform library's X11
// window system and the X tools (header-only: the tools link xcb alone).

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::x11 {

// The atom of the name, XCB_ATOM_NONE where the server gives none.
inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name, bool onlyIfExists = false) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!r) return XCB_ATOM_NONE;
    const xcb_atom_t a = r->atom;
    std::free(r);
    return a;
}

// The screen's data (the first screen's where there are fewer), or null.
inline xcb_screen_t* screenOf(xcb_connection_t* c, int screenNumber = 0) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!it.rem) return nullptr;
    xcb_screen_t* first = it.data;
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    return it.rem ? it.data : first;
}

// The root window of the screen, XCB_WINDOW_NONE without one.
inline xcb_window_t rootWindow(xcb_connection_t* c, int screenNumber = 0) {
    const xcb_screen_t* s = screenOf(c, screenNumber);
    return s ? s->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The 32-bit values of a window's property of the type (at most `count`);
// empty when it is unset, of another form, or cannot be read.
inline std::vector<uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                        uint32_t count) {
    std::vector<uint32_t> values;
    if (window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE) return values;
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, count),
                                                         nullptr);
    if (r && r->format == 32) {
        const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(r));
        values.assign(value, value + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return values;
}

} // namespace platform::x11
