// Times a program's start-up on the X display of $DISPLAY: starts the command,
// waits until at least N more top-level windows are viewable (it follows the
// root's map and unmap events, so the waiting puts no load on the server), prints the time from
// the start and the program's resident memory, then stops it with SIGTERM and
// prints how long it took to end.
//
//   xstartup N TIMEOUT_SECONDS COMMAND [ARGS...]
//
// Output (one line on standard output; the program's own output goes to
// standard error): "windows N seconds S rss_kib R quit_seconds Q status X".
// With XREQUEST_COUNT_LIB naming the xrequestcount module, the program runs
// with it preloaded and the line goes on with "requests T" and the count of
// each kind ("create C property P ..."), as sent until the windows were up.
// Exits with 0 when the windows came up and the program ended by itself
// within 5 seconds of SIGTERM, 1 otherwise (the program is then killed).
#include "platform/x11/Xcb.h"
#include "xrequestcount.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void sleepSeconds(double s) {
    timespec ts{time_t(s), long((s - double(time_t(s))) * 1e9)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

// Viewable children of the root, asked in one batch of requests.
int viewableWindows(xcb_connection_t* c, xcb_window_t root) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return -1;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int n = xcb_query_tree_children_length(tree);
    std::vector<xcb_get_window_attributes_cookie_t> cookies(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) cookies[size_t(i)] = xcb_get_window_attributes(c, children[i]);
    int viewable = 0;
    for (int i = 0; i < n; ++i) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, cookies[size_t(i)], nullptr);
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) ++viewable;
        free(a);
    }
    free(tree);
    return viewable;
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: xstartup N TIMEOUT_SECONDS COMMAND [ARGS...]\n");
        return 64;
    }
    const int want = std::atoi(argv[1]);
    const double timeout = std::atof(argv[2]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "xstartup: cannot open the display\n");
        return 1;
    }
    const xcb_window_t root = platform::x11::rootWindow(c);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const int before = viewableWindows(c, root);
    std::set<xcb_window_t> mapped;

    // The shared counts of the program's X requests, when asked for.
    XRequestCounts* requests = nullptr;
    char countFile[] = "/tmp/xstartup-requests.XXXXXX";
    const char* countLib = std::getenv("XREQUEST_COUNT_LIB");
    if (countLib && *countLib) {
        const int fd = mkstemp(countFile);
        if (fd >= 0 && ftruncate(fd, sizeof(XRequestCounts)) == 0) {
            void* p = mmap(nullptr, sizeof(XRequestCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) requests = static_cast<XRequestCounts*>(p);
        }
        if (fd >= 0) close(fd);
    }

    const double start = now();
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        if (requests) {
            setenv("XREQUEST_COUNT_FILE", countFile, 1);
            setenv("LD_PRELOAD", countLib, 1);
        }
        dup2(2, 1); // the program's output goes to standard error, the result line alone to standard output
        execvp(argv[3], argv + 3);
        std::perror("xstartup: exec");
        _exit(127);
    }

    double upAt = -1;
    int status = 0;
    bool ended = false;
    while (now() - start < timeout) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            switch (e->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: mapped.insert(reinterpret_cast<xcb_map_notify_event_t*>(e)->window); break;
            case XCB_UNMAP_NOTIFY: mapped.erase(reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window); break;
            case XCB_DESTROY_NOTIFY: mapped.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window); break;
            default: break;
            }
            free(e);
        }
        if (int(mapped.size()) >= want && viewableWindows(c, root) - before >= want) {
            upAt = now() - start;
            break;
        }
        if (xcb_connection_has_error(c)) break;
        sleepSeconds(0.002);
    }
    const long rss = ended ? -1 : residentKiB(pid);
    XRequestCounts sent{};
    if (requests) sent = *requests;

    double quitSeconds = -1;
    if (!ended) {
        const double termAt = now();
        kill(pid, SIGTERM);
        while (now() - termAt < 5) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                quitSeconds = now() - termAt;
                break;
            }
            sleepSeconds(0.005);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    std::printf("windows %d seconds %.3f rss_kib %ld quit_seconds %.3f status %d", want, upAt, rss, quitSeconds,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    if (requests) {
        std::printf(" requests %llu", static_cast<unsigned long long>(sent.total));
        for (int k = 0; k < kXRequestKinds; ++k)
            std::printf(" %s %llu", kXRequestKindNames[k], static_cast<unsigned long long>(sent.byKind[k]));
        munmap(requests, sizeof(XRequestCounts));
        unlink(countFile);
    }
    std::printf("\n");
    xcb_disconnect(c);
    return upAt >= 0 && quitSeconds >= 0 ? 0 : 1;
}
