// Preloaded into a program (LD_PRELOAD) to count the X requests it sends:
// every request passes through xcb_send_request_with_fds64, whose count by
// kind goes into the file $XREQUEST_COUNT_FILE, mapped shared, so that a
// watcher (xstartup) reads the counts while the program runs.
//
// The file holds XRequestCounts (xrequestcount.h).
#include "xrequestcount.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The lambda runs once, on the first request, and its result stays for the process: a null (no
// path, no file, no mapping) turns counting off for good, without a new attempt at each request.
XRequestCounts* counts() {
    static XRequestCounts* mapped = [] {
        const char* path = std::getenv("XREQUEST_COUNT_FILE");
        if (!path || !*path) return static_cast<XRequestCounts*>(nullptr);
        // Without O_CREAT the watcher must have made the file at full size beforehand; mmap does
        // not grow it.
        const int fd = open(path, O_RDWR);
        if (fd < 0) return static_cast<XRequestCounts*>(nullptr);
        void* p = mmap(nullptr, sizeof(XRequestCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // The mapping outlives the descriptor.
        close(fd);
        return p == MAP_FAILED ? nullptr : static_cast<XRequestCounts*>(p);
    }();
    return mapped;
}

int kindOf(const xcb_protocol_request_t* request) {
    // Extension requests are sorted out first because their opcode is the extension's minor one:
    // SHAPE's Rectangles is 1, which the switch below would take for CreateWindow.
    if (request->ext) {
        const char* name = request->ext->name;
        if (std::strcmp(name, "SHAPE") == 0) return kXRequestShape;
        if (std::strcmp(name, "MIT-SHM") == 0 || std::strcmp(name, "RENDER") == 0) return kXRequestPaint;
        return kXRequestOther;
    }
    switch (request->opcode) {
    case XCB_CREATE_WINDOW: return kXRequestCreate;
    case XCB_CHANGE_WINDOW_ATTRIBUTES:
    case XCB_CHANGE_PROPERTY:
    case XCB_DELETE_PROPERTY: return kXRequestProperty;
    case XCB_MAP_WINDOW:
    case XCB_UNMAP_WINDOW: return kXRequestMap;
    case XCB_CONFIGURE_WINDOW: return kXRequestConfigure;
    case XCB_PUT_IMAGE:
    case XCB_COPY_AREA:
    case XCB_CREATE_PIXMAP:
    case XCB_FREE_PIXMAP:
    case XCB_CREATE_GC:
    case XCB_FREE_GC:
    case XCB_POLY_FILL_RECTANGLE: return kXRequestPaint;
    case XCB_SEND_EVENT: return kXRequestSendEvent;
    default: return kXRequestOther;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) uint64_t xcb_send_request_with_fds64(
    xcb_connection_t* c, int flags, struct iovec* vector, const xcb_protocol_request_t* request, unsigned int num_fds,
    int* fds) {
    using Send = uint64_t (*)(xcb_connection_t*, int, struct iovec*, const xcb_protocol_request_t*, unsigned int, int*);
    // RTLD_NEXT finds the definition after this library in the search order; a plain lookup could
    // find this function again and recurse.
    static const Send next = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "xcb_send_request_with_fds64"));
    if (XRequestCounts* n = counts()) {
        // Threads of the program may send at once while another process reads, so the plain fields
        // are raised atomically. Relaxed order is enough for independent counters, but a reader
        // may see a kind counted before the total.
        std::atomic_ref<uint64_t>(n->byKind[kindOf(request)]).fetch_add(1, std::memory_order_relaxed);
        std::atomic_ref<uint64_t>(n->total).fetch_add(1, std::memory_order_relaxed);
    }
    return next(c, flags, vector, request, num_fds, fds);
}
