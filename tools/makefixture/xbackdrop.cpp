// Sets the root window's background of $DISPLAY to a picture, the way desktop
// background setters do, so that a compositor shows it as well:
//
//   xbackdrop PICTURE.ppm
//
// The picture (binary PPM, P6, 8 bits a sample) is drawn into a pixmap that
// becomes the root's background and is named in the root properties
// _XROOTPMAP_ID, ESETROOT_PMAP_ID and _XSETROOT_ID, where compositors look for
// the desktop picture. The pixmap outlives this program (close-down mode
// RetainPermanent). Works on 24-bit true-colour screens with 32-bit pixels.
// Exits with 0 when the background was set, 1 otherwise.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool readPpm(const char* path, Picture* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string magic;
    int maxValue = 0;
    in >> magic >> out->width >> out->height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255 || out->width <= 0 || out->height <= 0 || out->width > 16384 ||
        out->height > 16384)
        return false;
    in.get();  // the one white-space character before the samples
    out->rgb.resize(size_t(out->width) * size_t(out->height) * 3);
    in.read(reinterpret_cast<char*>(out->rgb.data()), std::streamsize(out->rgb.size()));
    return bool(in);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xbackdrop PICTURE.ppm\n");
        return 1;
    }
    Picture picture;
    if (!readPpm(argv[1], &picture)) {
        std::fprintf(stderr, "xbackdrop: %s is no 8-bit binary PPM picture\n", argv[1]);
        return 1;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "xbackdrop: cannot open the display\n");
        return 1;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    int bitsPerPixel = 0;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth) bitsPerPixel = f.data->bits_per_pixel;
    if (screen->root_depth != 24 || bitsPerPixel != 32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        std::fprintf(stderr, "xbackdrop: only 24-bit screens with 32-bit little-endian pixels are supported\n");
        xcb_disconnect(c);
        return 1;
    }

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, uint16_t(picture.width), uint16_t(picture.height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);

    // Blue, green, red, unused: one 32-bit pixel each. Sent in bands of rows
    // that fit one request.
    const size_t rowBytes = size_t(picture.width) * 4;
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
    const int bandRows = int(std::max<size_t>(1, std::min<size_t>(maxBytes / rowBytes, size_t(picture.height))));
    std::vector<uint8_t> band(rowBytes * size_t(bandRows));
    for (int y = 0; y < picture.height; y += bandRows) {
        const int rows = std::min(bandRows, picture.height - y);
        for (int r = 0; r < rows; ++r) {
            const uint8_t* src = picture.rgb.data() + (size_t(y + r) * size_t(picture.width)) * 3;
            uint8_t* dst = band.data() + size_t(r) * rowBytes;
            for (int x = 0; x < picture.width; ++x, src += 3, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = 0;
            }
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(picture.width), uint16_t(rows), 0,
                      int16_t(y), 0, screen->root_depth, uint32_t(rowBytes * size_t(rows)), band.data());
    }
    xcb_free_gc(c, gc);

    const uint32_t background[] = {pixmap};
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, background);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID"})
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom(c, name), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // A round trip, then any error of the requests above has arrived.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    bool ok = !xcb_connection_has_error(c);
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if (event->response_type == 0) ok = false;
        free(event);
    }
    xcb_disconnect(c);
    if (!ok) std::fprintf(stderr, "xbackdrop: the X server refused the background\n");
    return ok ? 0 : 1;
}
