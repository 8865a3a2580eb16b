// Divides the X screen of $DISPLAY into monitors (RandR 1.5), so that one
// virtual frame buffer shows as several screens side by side, as a desktop
// with two displays does:
//
//   xmonitors WxH+X+Y [WxH+X+Y ...]     (the first one is the primary)
//
// The first monitor takes the screen's output, which removes the monitor the
// server derives from it; the others have no output. Exits with 0 when every
// monitor was set, 1 otherwise. Speaks the protocol through libxcb directly.
#include "platform/x11/Xcb.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/uio.h>
#include <vector>

namespace {

// Identifies RandR to xcb by its protocol name. The same object must go to the extension query and
// to each request, since xcb keys its cached opcode lookup on it.
xcb_extension_t randrExtension = {"RANDR", 0};

// Minor opcodes of the RandR requests used here; send() hands them to xcb, which writes them into
// the request.
constexpr uint8_t kQueryVersion = 0;
constexpr uint8_t kGetScreenResourcesCurrent = 25;
constexpr uint8_t kGetMonitors = 42;
constexpr uint8_t kSetMonitor = 43;

// The request structs are sent byte for byte, so member order and widths must match the protocol.
// Their first three members stay zero in main because xcb_send_request fills in both opcodes and
// the length.
struct QueryVersionRequest {
    uint8_t majorOpcode, minorOpcode;
    uint16_t length;
    uint32_t majorVersion, minorVersion;
};
// The fixed part of a reply is 32 bytes, which the padding completes here; in the longer replies,
// variable data begins right after it, at reply + 1.
struct QueryVersionReply {
    uint8_t responseType, pad0;
    uint16_t sequence;
    uint32_t length;
    uint32_t majorVersion, minorVersion;
    uint8_t pad1[16];
};
struct GetScreenResourcesRequest {
    uint8_t majorOpcode, minorOpcode;
    uint16_t length;
    uint32_t window;
};
struct GetScreenResourcesReply {
    uint8_t responseType, pad0;
    uint16_t sequence;
    uint32_t length;
    uint32_t timestamp, configTimestamp;
    uint16_t numCrtcs, numOutputs, numModes, namesLength;
    uint8_t pad1[8];
    // crtcs, outputs, modes, names follow
};
struct SetMonitorRequest {
    uint8_t majorOpcode, minorOpcode;
    uint16_t length;
    uint32_t window;
    uint32_t name;
    uint8_t primary, automatic;
    uint16_t outputCount;
    int16_t x, y;
    uint16_t width, height;
    uint32_t widthMillimetres, heightMillimetres;
};
// The output ids follow these 32 bytes directly, so padding added by the compiler would shift them
// and corrupt the request.
static_assert(sizeof(SetMonitorRequest) == 32);
struct GetMonitorsRequest {
    uint8_t majorOpcode, minorOpcode;
    uint16_t length;
    uint32_t window;
    uint8_t getActive, pad[3];
};
struct GetMonitorsReply {
    uint8_t responseType, pad0;
    uint16_t sequence;
    uint32_t length;
    uint32_t timestamp, monitorCount, outputCount;
    uint8_t pad1[12];
    // monitor infos (SetMonitorRequest from `name` on, then the outputs) follow
};
// One entry of the GetMonitors reply without its trailing output ids: 24 bytes, followed by 4
// bytes for each output.
struct MonitorInfo {
    uint32_t name;
    uint8_t primary, automatic;
    uint16_t outputCount;
    int16_t x, y;
    uint16_t width, height;
    uint32_t widthMillimetres, heightMillimetres;
};

struct Monitor {
    int width = 0, height = 0, x = 0, y = 0;
};

// The extra %c catches trailing text: "800x600+0+0" converts four fields and passes, while
// "800x600+0+0z" converts five and is refused. Since %d reads a sign, "800x600+-800+0" gives x =
// -800.
bool parseMonitor(const char* text, Monitor* m) {
    char tail = 0;
    return std::sscanf(text, "%dx%d+%d+%d%c", &m->width, &m->height, &m->x, &m->y, &tail) == 4 && m->width > 0 &&
           m->height > 0;
}

// Sends one RandR request of the given parts; answers its sequence number.
unsigned int send(xcb_connection_t* c, uint8_t opcode, bool isVoid, std::vector<iovec> parts) {
    // xcb_send_request may use the two iovecs before the pointer it is given, so two spare slots
    // precede the parts. The parts' total size must be a multiple of 4, as the length is counted
    // in 4-byte units.
    std::vector<iovec> vector(2 + parts.size());
    for (size_t i = 0; i < parts.size(); ++i) vector[2 + i] = parts[i];
    xcb_protocol_request_t request = {parts.size(), &randrExtension, opcode, isVoid ? uint8_t(1) : uint8_t(0)};
    // Checked means that an error goes to the call waiting on this sequence number instead of the
    // event queue.
    return xcb_send_request(c, XCB_REQUEST_CHECKED, vector.data() + 2, &request);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Monitor> monitors;
    // All arguments are parsed before connecting, so a bad one ends the run with no monitor
    // changed.
    for (int i = 1; i < argc; ++i) {
        Monitor m;
        if (!parseMonitor(argv[i], &m)) {
            std::fprintf(stderr, "xmonitors: not a monitor geometry (WxH+X+Y): %s\n", argv[i]);
            return 64;
        }
        monitors.push_back(m);
    }
    if (monitors.empty()) {
        std::fprintf(stderr, "usage: xmonitors WxH+X+Y [WxH+X+Y ...]\n");
        return 64;
    }

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "xmonitors: cannot connect to the display\n");
        return 1;
    }
    // Waits for the server's answer on first use. The result belongs to xcb and must not be freed,
    // unlike the replies below.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &randrExtension);
    if (!randr || !randr->present) {
        std::fprintf(stderr, "xmonitors: the server has no RandR\n");
        return 1;
    }
    const xcb_window_t root = platform::x11::rootWindow(c, screenNumber);

    QueryVersionRequest version = {0, 0, 0, 1, 5};
    xcb_generic_error_t* error = nullptr;
    auto* versionReply = static_cast<QueryVersionReply*>(
        xcb_wait_for_reply(c, send(c, kQueryVersion, false, {{&version, sizeof version}}), &error));
    // A missing reply is treated like an old server. Version 1.4 is refused; 1.5 and 2.0 pass.
    if (!versionReply || versionReply->majorVersion < 1 ||
        (versionReply->majorVersion == 1 && versionReply->minorVersion < 5)) {
        std::fprintf(stderr, "xmonitors: the server's RandR has no monitors (before 1.5)\n");
        return 1;
    }
    std::free(versionReply);

    GetScreenResourcesRequest resources = {0, 0, 0, root};
    auto* resourcesReply = static_cast<GetScreenResourcesReply*>(
        xcb_wait_for_reply(c, send(c, kGetScreenResourcesCurrent, false, {{&resources, sizeof resources}}), &error));
    // Zero means no output, in which case the first monitor is also set without one.
    uint32_t output = 0;
    if (resourcesReply && resourcesReply->numOutputs > 0) {
        const auto* crtcs = reinterpret_cast<const uint32_t*>(resourcesReply + 1);
        // Output ids come straight after the CRTC ids, so the index numCrtcs is the first output:
        // with one CRTC, element 1.
        output = crtcs[resourcesReply->numCrtcs];
    }
    std::free(resourcesReply);

    int failures = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const Monitor& m = monitors[i];
        // A monitor is identified by its name atom, and setting a name already in use replaces
        // that monitor, so a second run overwrites QUIVER-0 rather than adding a duplicate.
        const std::string name = "QUIVER-" + std::to_string(i);
        const xcb_atom_t atom = platform::x11::internAtom(c, name.c_str());
        if (atom == XCB_ATOM_NONE) {
            ++failures;
            continue;
        }
        SetMonitorRequest request = {};
        request.window = root;
        request.name = atom;
        request.primary = i == 0 ? 1 : 0;
        request.automatic = 0;
        const bool withOutput = i == 0 && output != 0;
        // Must agree with the number of ids appended below: 32 + 4 = 36 bytes with the output, 32
        // without.
        request.outputCount = withOutput ? 1 : 0;
        request.x = int16_t(m.x);
        request.y = int16_t(m.y);
        request.width = uint16_t(m.width);
        request.height = uint16_t(m.height);
        // 96 dots per inch.
        request.widthMillimetres = uint32_t(m.width * 25.4 / 96 + 0.5);
        // Adding 0.5 rounds to the nearest millimetre: 1080 pixels give 285.75, stored as 286.
        request.heightMillimetres = uint32_t(m.height * 25.4 / 96 + 0.5);
        std::vector<iovec> parts = {{&request, sizeof request}};
        if (withOutput) parts.push_back({&output, sizeof output});
        const xcb_void_cookie_t cookie = {send(c, kSetMonitor, true, parts)};
        // Waits until the server has handled this request, so a refusal is matched to its own
        // monitor; the loop then goes on with the rest.
        if (xcb_generic_error_t* e = xcb_request_check(c, cookie)) {
            // Each argument gave exactly one monitor, so monitor i came from argv[i + 1].
            std::fprintf(stderr, "xmonitors: monitor %s refused (error %d)\n", argv[i + 1], int(e->error_code));
            std::free(e);
            ++failures;
        }
    }
    // What clients now see: the active monitors.
    GetMonitorsRequest list = {0, 0, 0, root, 1, {}};
    // If this query fails, the listing is skipped and the exit status still depends only on the
    // failures counted above.
    if (auto* reply = static_cast<GetMonitorsReply*>(
            xcb_wait_for_reply(c, send(c, kGetMonitors, false, {{&list, sizeof list}}), &error))) {
        const auto* p = reinterpret_cast<const uint8_t*>(reply + 1);
        for (uint32_t i = 0; i < reply->monitorCount; ++i) {
            MonitorInfo info;
            std::memcpy(&info, p, sizeof info);
            std::printf("monitor %ux%u+%d+%d%s, %u output(s)\n", unsigned(info.width), unsigned(info.height),
                        int(info.x), int(info.y), info.primary ? " primary" : "", unsigned(info.outputCount));
            // Entries vary in length: 24 bytes without outputs, 28 with one. Skipping the ids
            // keeps p on the start of the next entry.
            p += sizeof info + 4 * size_t(info.outputCount);
        }
        std::free(reply);
    }
    xcb_disconnect(c);
    return failures ? 1 : 0;
}
