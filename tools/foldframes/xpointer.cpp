// xpointer: moves the pointer and presses the left button on an X display
// through the XTest extension, for recording the program on a virtual display:
//
//   xpointer move X Y | down | up | click X Y
//
// Coordinates are X root pixels (origin top left). libX11 and libXtst are
// loaded when the tool runs, so building it needs neither's headers.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Display = void;
using OpenDisplay = Display* (*)(const char*);
using CloseDisplay = int (*)(Display*);
using Flush = int (*)(Display*);
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);

int usage() {
    std::fprintf(stderr, "usage: xpointer move X Y | down | up | click X Y\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11 || !xtst) {
        std::fprintf(stderr, "xpointer: libX11.so.6 or libXtst.so.6 is missing\n");
        return 1;
    }
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    auto motion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
    auto button = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
    if (!open || !close || !flush || !motion || !button) return 1;
    Display* display = open(nullptr);
    if (!display) {
        std::fprintf(stderr, "xpointer: cannot open the display\n");
        return 1;
    }
    const char* verb = argv[1];
    int status = 0;
    if ((!std::strcmp(verb, "move") || !std::strcmp(verb, "click")) && argc == 4) {
        motion(display, -1, std::atoi(argv[2]), std::atoi(argv[3]), 0);
        if (!std::strcmp(verb, "click")) {
            button(display, 1, 1, 0);
            button(display, 1, 0, 30);
        }
    } else if (!std::strcmp(verb, "down") && argc == 2) {
        button(display, 1, 1, 0);
    } else if (!std::strcmp(verb, "up") && argc == 2) {
        button(display, 1, 0, 0);
    } else {
        status = usage();
    }
    flush(display);
    close(display);
    return status;
}
