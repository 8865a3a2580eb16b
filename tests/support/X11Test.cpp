/*
 * Runs X11 tests in a second copy of the test program under xvfb-run, and gives that inner run
 * direct xcb queries about the windows on the server. The outer test calls runUnderXvfb, which
 * describes the desktop in environment variables, starts the program again with a filter and
 * judges it by its exit code and gtest output. The inner run reads the same variables to learn
 * where it is. There X11::load() has to succeed before the other X11 methods are called, since
 * they use the function table and the connection it fills in without checking them.
 */
#include "X11Test.h"

#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>

namespace testing_support {

// Only the presence of these variables counts, not their value, which is why runUnderXvfb removes
// the ones that do not apply instead of setting them to 0.
bool isX11InnerRun() { return qEnvironmentVariableIsSet(kX11InnerVariable); }
bool x11RunHasCompositor() { return qEnvironmentVariableIsSet(kX11CompositorVariable); }
bool x11RunHasWindowManager() { return qEnvironmentVariableIsSet(kX11WindowManagerVariable); }
const char* x11RunName() { return x11RunHasWindowManager() ? "openbox" : x11RunHasCompositor() ? "picom" : "bare"; }

// Makes one inner run per desktop, in the order given. The skips and the fatal assertion return
// from this function only, so they end the remaining desktops but not the calling test, which
// should do nothing after the call that relies on a finished run.
void runUnderXvfb(const QString& filter, const QString& screenSize, const std::vector<X11Desktop>& desktops) {
    // The filter may match the very test that called this, and without the check the inner run
    // would start another one inside itself.
    if (isX11InnerRun()) GTEST_SKIP() << "this is the run under Xvfb";
#ifndef QUIVER_TEST_XCB
    GTEST_SKIP() << "built without the xcb headers";
#else
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed: no X display can be started";
    for (const X11Desktop desktop : desktops) {
        const bool compositor = desktop == X11Desktop::Picom;
        const bool windowManager = desktop == X11Desktop::Openbox;
        SCOPED_TRACE(compositor ? "with picom" : windowManager ? "under openbox" : "bare");
        const char* program = compositor ? "picom" : windowManager ? "openbox" : nullptr;
        // A missing program costs only its own desktop; the loop goes on with the next.
        if (program && QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            std::printf("%s is not installed: the run with it is left out\n", program);
            continue;
        }
        if (windowManager && QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            std::printf("openbox is not installed: the run under a window manager is left out\n");
            continue;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QString::fromLatin1(kX11InnerVariable), QStringLiteral("1"));
        // Variables inherited from the outer environment would make a bare run believe it has a
        // compositor or a window manager.
        env.remove(QString::fromLatin1(kX11CompositorVariable));
        env.remove(QString::fromLatin1(kX11WindowManagerVariable));
        if (compositor) env.insert(QString::fromLatin1(kX11CompositorVariable), QStringLiteral("1"));
        if (windowManager) env.insert(QString::fromLatin1(kX11WindowManagerVariable), QStringLiteral("1"));
        // xvfb-run sets DISPLAY for its own server. With the session's displays gone, the inner
        // run cannot end up on the user's desktop.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QString out;
        int exitCode = -1;
        // Test programs run side by side: each looks for a free display
        // number from a place of its own, and tries again when another one
        // took the number first.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QProcess run;
            run.setProcessEnvironment(env);
            // Messages of xvfb-run and the gtest report land in one text, which is searched below
            // and printed on failure.
            run.setProcessChannelMode(QProcess::MergedChannels);
            // Gives 200 to 899. Process 1234 starts at 438 (8638 % 700 = 238), and its second and
            // third attempts at 569 and 700, so a retry moves well away from the number that was
            // taken.
            const int firstDisplay = 200 + int((QCoreApplication::applicationPid() * 7 + attempt * 131) % 700);
            QStringList command{QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + filter};
            if (windowManager) {
                // As on a desktop, the window manager is up before the program
                // starts (windows a program maps while the manager starts can
                // stay unmapped). Its configuration and font cache are folders
                // of their own, the machine's defaults, kept between runs.
                const QString base = QDir::tempPath() + QStringLiteral("/quiver-openbox");
                QDir().mkpath(base + QStringLiteral("/config"));
                QDir().mkpath(base + QStringLiteral("/cache"));
                // In the script $0 is "sh" and $1 the base folder. openbox starts in the
                // background, and xprop is asked up to 100 times, 0.1 seconds apart, until the
                // root has a _NET_WORKAREA value; after that the program starts in either case.
                // shift drops the folder, leaving the test command in "$@", and exec puts it in
                // the shell's place, so its exit code is the one reported.
                command = QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                      QStringLiteral("XDG_CONFIG_HOME=\"$1/config\" XDG_CACHE_HOME=\"$1/cache\" "
                                                     "openbox --sm-disable 2>/dev/null & "
                                                     "for i in $(seq 100); do xprop -root _NET_WORKAREA 2>/dev/null "
                                                     "| grep -q = && break; sleep 0.1; done; shift; exec \"$@\""),
                                      QStringLiteral("sh"), base} +
                          command;
            }
            run.start(xvfbRun, QStringList{QStringLiteral("-a"), QStringLiteral("-n"), QString::number(firstDisplay),
                                           QStringLiteral("-s"),
                                           QStringLiteral("-screen 0 %1x24 -nolisten tcp").arg(screenSize)} +
                                   command);
            if (!run.waitForStarted()) GTEST_SKIP() << "xvfb-run could not be started";
            // Four minutes for each attempt. When they run out, the QProcess goes out of scope and
            // kills xvfb-run.
            ASSERT_TRUE(run.waitForFinished(240000)) << "the run under Xvfb did not finish";
            out = QString::fromLocal8Bit(run.readAll());
            exitCode = run.exitCode();
            // gtest prints this banner as it starts, so its presence means the program got as far
            // as running tests. Such a run is final, even if tests failed; only a run that never
            // got there is tried again.
            if (out.contains(QStringLiteral("[==========]"))) break;
        }
        if (!out.contains(QStringLiteral("[==========]")))
            GTEST_SKIP() << "no X display could be started:\n" << out.toStdString();
        if (out.contains(QStringLiteral("[  SKIPPED ]")))
            GTEST_SKIP() << "the run under Xvfb skipped:\n" << out.toStdString();
        // The exit code is checked besides the text because a program that crashes after printing
        // its summary shows it only there.
        EXPECT_EQ(exitCode, 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ]")) && !out.contains(QStringLiteral("[  FAILED  ]")))
            << out.toStdString();
    }
#endif
}

void runUnderXvfbBareAndOpenbox(const QString& filter, const QString& screenSize) {
    runUnderXvfb(filter, screenSize, {X11Desktop::Bare, X11Desktop::Openbox});
}

// False also when xdotool is missing or takes longer than ten seconds. The exit code means
// something only after a normal exit, hence the order of the checks.
bool xdotool(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool haveXdotool() { return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(); }

#ifdef QUIVER_TEST_XCB

namespace {

// decltype takes the signatures from the xcb headers without referring to the symbols, so the
// pointers themselves need no linking against the libraries. load() looks them up at run time.
struct Functions {
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_get_property) getProperty = nullptr;
    decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
    decltype(&xcb_get_property_value) propertyValue = nullptr;
    decltype(&xcb_get_property_value_length) propertyValueLength = nullptr;
    decltype(&xcb_query_tree) queryTree = nullptr;
    decltype(&xcb_query_tree_reply) queryTreeReply = nullptr;
    decltype(&xcb_query_tree_children) treeChildren = nullptr;
    decltype(&xcb_query_tree_children_length) treeChildrenLength = nullptr;
    decltype(&xcb_get_setup) getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) rootsIterator = nullptr;
    decltype(&xcb_get_image) getImage = nullptr;
    decltype(&xcb_get_image_reply) getImageReply = nullptr;
    decltype(&xcb_get_image_data) imageData = nullptr;
    decltype(&xcb_get_window_attributes) getAttributes = nullptr;
    decltype(&xcb_get_window_attributes_reply) getAttributesReply = nullptr;
    decltype(&xcb_get_geometry) getGeometry = nullptr;
    decltype(&xcb_get_input_focus) getInputFocus = nullptr;
    decltype(&xcb_get_input_focus_reply) getInputFocusReply = nullptr;
    decltype(&xcb_get_geometry_reply) getGeometryReply = nullptr;
    decltype(&xcb_shape_get_rectangles) shapeRectangles = nullptr;
    decltype(&xcb_shape_get_rectangles_reply) shapeRectanglesReply = nullptr;
    decltype(&xcb_shape_get_rectangles_rectangles) shapeRects = nullptr;
    decltype(&xcb_shape_get_rectangles_rectangles_length) shapeRectsLength = nullptr;
    // Set only when every pointer above was found.
    bool loaded = false;
};

// One table for the whole process, shared by all X11 objects.
Functions& fn() {
    static Functions f;
    return f;
}

} // namespace

// May be called again: the functions are looked up until that succeeds once, while the connection
// is fetched on each call, as it belongs to the current application object.
bool X11::load() {
    Functions& f = fn();
    if (!f.loaded) {
        // The handles are not closed, because the table's pointers lead into these libraries.
        void* lib = dlopen("libxcb.so.1", RTLD_NOW);
        void* shapeLib = dlopen("libxcb-shape.so.0", RTLD_NOW);
        if (!lib || !shapeLib) return false;
        // The target's own type gives the cast. The chain below stops at the first name not found
        // and leaves loaded false.
        auto get = [](void* from, auto& out, const char* name) {
            out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(dlsym(from, name));
            return out != nullptr;
        };
        f.loaded = get(lib, f.internAtom, "xcb_intern_atom") && get(lib, f.internAtomReply, "xcb_intern_atom_reply") &&
                   get(lib, f.getProperty, "xcb_get_property") &&
                   get(lib, f.getPropertyReply, "xcb_get_property_reply") &&
                   get(lib, f.propertyValue, "xcb_get_property_value") &&
                   get(lib, f.propertyValueLength, "xcb_get_property_value_length") &&
                   get(lib, f.queryTree, "xcb_query_tree") && get(lib, f.queryTreeReply, "xcb_query_tree_reply") &&
                   get(lib, f.treeChildren, "xcb_query_tree_children") &&
                   get(lib, f.treeChildrenLength, "xcb_query_tree_children_length") &&
                   get(lib, f.getSetup, "xcb_get_setup") && get(lib, f.rootsIterator, "xcb_setup_roots_iterator") &&
                   get(lib, f.getImage, "xcb_get_image") && get(lib, f.getImageReply, "xcb_get_image_reply") &&
                   get(lib, f.imageData, "xcb_get_image_data") &&
                   get(lib, f.getAttributes, "xcb_get_window_attributes") &&
                   get(lib, f.getAttributesReply, "xcb_get_window_attributes_reply") &&
                   get(lib, f.getGeometry, "xcb_get_geometry") && get(lib, f.getInputFocus, "xcb_get_input_focus") &&
                   get(lib, f.getInputFocusReply, "xcb_get_input_focus_reply") &&
                   get(lib, f.getGeometryReply, "xcb_get_geometry_reply") &&
                   get(shapeLib, f.shapeRectangles, "xcb_shape_get_rectangles") &&
                   get(shapeLib, f.shapeRectanglesReply, "xcb_shape_get_rectangles_reply") &&
                   get(shapeLib, f.shapeRects, "xcb_shape_get_rectangles_rectangles") &&
                   get(shapeLib, f.shapeRectsLength, "xcb_shape_get_rectangles_rectangles_length");
        if (!f.loaded) return false;
    }
    // The interface is null when Qt runs on another platform plugin than xcb, and load() then
    // fails. The connection is Qt's own and must not be closed here.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    c_ = x11 ? x11->connection() : nullptr;
    return c_ != nullptr;
}

// Takes the first screen, the only one runUnderXvfb asks Xvfb for. The setup data is kept by the
// connection, so this needs no request.
xcb_window_t X11::root() { return fn().rootsIterator(fn().getSetup(c_)).data->root; }

xcb_atom_t X11::atom(const char* name) {
    // The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE means
    // the request failed. Here and below, passing nullptr for the error makes a failed request a
    // null reply; replies are the caller's to free, and free accepts null.
    xcb_intern_atom_reply_t* r = fn().internAtomReply(c_, fn().internAtom(c_, 0, uint16_t(std::strlen(name)), name),
                                                      nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// Asks for a single 32-bit unit. A property that is absent or of another type comes back without
// data and gives no value, which keeps it apart from a stored 0.
std::optional<uint32_t> X11::cardinal(xcb_window_t window, const char* name) {
    xcb_get_property_reply_t* r =
        fn().getPropertyReply(c_, fn().getProperty(c_, 0, window, atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<uint32_t> out;
    if (r && r->format == 32 && fn().propertyValueLength(r) >= 4)
        out = *static_cast<const uint32_t*>(fn().propertyValue(r));
    free(r);
    return out;
}

// The server lists the root's children from bottom to top, so the last entry is the topmost
// window.
std::vector<xcb_window_t> X11::stack() {
    xcb_query_tree_reply_t* r = fn().queryTreeReply(c_, fn().queryTree(c_, root()), nullptr);
    std::vector<xcb_window_t> out;
    if (r) {
        const xcb_window_t* ch = fn().treeChildren(r);
        // Copied, because the children lie inside the reply freed below.
        out.assign(ch, ch + fn().treeChildrenLength(r));
    }
    free(r);
    return out;
}

// Like stack(), but with each frame replaced by the window it manages, so tests can find their own
// windows under a window manager that reparents them. WM_STATE is the property a window manager
// puts on the windows it manages.
std::vector<xcb_window_t> X11::clientStack() {
    const xcb_atom_t wmState = atom("WM_STATE");
    auto isClient = [&](xcb_window_t w) {
        xcb_get_property_reply_t* r =
            fn().getPropertyReply(c_, fn().getProperty(c_, 0, w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
        const bool has = r && r->type != XCB_ATOM_NONE;
        free(r);
        return has;
    };
    // The managed window inside a frame (a few levels down at most).
    std::function<xcb_window_t(xcb_window_t, int)> clientIn = [&](xcb_window_t w, int depth) -> xcb_window_t {
        // The window itself is tested before the depth, so a call with 3 looks at the window and
        // three levels below it. The first match in tree order ends the search.
        if (isClient(w)) return w;
        if (depth == 0) return XCB_WINDOW_NONE;
        xcb_query_tree_reply_t* r = fn().queryTreeReply(c_, fn().queryTree(c_, w), nullptr);
        xcb_window_t found = XCB_WINDOW_NONE;
        if (r) {
            const xcb_window_t* ch = fn().treeChildren(r);
            for (int i = 0, n = fn().treeChildrenLength(r); i < n && found == XCB_WINDOW_NONE; ++i)
                found = clientIn(ch[i], depth - 1);
        }
        free(r);
        return found;
    };
    std::vector<xcb_window_t> out;
    for (xcb_window_t w : stack()) {
        const xcb_window_t client = clientIn(w, 3);
        // A window with no client inside, such as a menu or anything on a bare display, stands for
        // itself. The result therefore has the length and order of stack().
        out.push_back(client == XCB_WINDOW_NONE ? w : client);
    }
    return out;
}

xcb_window_t X11::inputFocus() {
    xcb_get_input_focus_reply_t* r = fn().getInputFocusReply(c_, fn().getInputFocus(c_), nullptr);
    // Can also be one of the protocol's special values, none (0) or pointer root (1), so the
    // result is not always a window that can be queried. A failed request reads as none.
    const xcb_window_t focus = r ? r->focus : xcb_window_t(XCB_WINDOW_NONE);
    free(r);
    return focus;
}

// The rectangles are relative to the window and are joined into one region. A shape without
// rectangles, as of a window that lets all clicks through, and a failed request both give an empty
// region.
QRegion X11::shape(xcb_window_t window, xcb_shape_kind_t kind) {
    xcb_shape_get_rectangles_reply_t* r = fn().shapeRectanglesReply(c_, fn().shapeRectangles(c_, window, kind),
                                                                    nullptr);
    QRegion out;
    if (r) {
        const xcb_rectangle_t* rects = fn().shapeRects(r);
        for (int i = 0, n = fn().shapeRectsLength(r); i < n; ++i)
            out += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    }
    free(r);
    return out;
}

bool X11::isViewable(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* r = fn().getAttributesReply(c_, fn().getAttributes(c_, window), nullptr);
    // Viewable is more than mapped: the ancestors have to be mapped too.
    const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    free(r);
    return viewable;
}

// Keeps the bottom to top order of stack(). These windows are children of the root, so their
// positions are screen coordinates; the size leaves out the border.
std::vector<std::pair<xcb_window_t, QRect>> X11::viewableWindows() {
    std::vector<std::pair<xcb_window_t, QRect>> out;
    for (xcb_window_t w : stack()) {
        if (!isViewable(w)) continue;
        xcb_get_geometry_reply_t* g = fn().getGeometryReply(c_, fn().getGeometry(c_, w), nullptr);
        // A window can be destroyed between the listing and this request. Its reply is then null
        // and it is left out.
        if (g) out.push_back({w, QRect(g->x, g->y, g->width, g->height)});
        free(g);
    }
    return out;
}

// Reads from the root, so the picture shows the windows as they lie on the screen. The rectangle
// must be wholly on the screen, or the server refuses the request and the image is null.
QImage X11::screenPixels(const QRect& r) {
    xcb_get_image_reply_t* reply = fn().getImageReply(c_,
                                                      fn().getImage(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(),
                                                                    int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                                                                    uint16_t(r.height()), ~0u),
                                                      nullptr);
    QImage out;
    if (reply && reply->depth == 24)
        out = QImage(fn().imageData(reply), r.width(), r.height(), r.width() * 4, QImage::Format_RGB32).copy();
    free(reply);
    return out;
}

namespace {
// Returned by reference so that startCompositorIfAsked can store the process; null until then.
QProcess*& compositor() {
    static QProcess* p = nullptr;
    return p;
}
} // namespace

void startCompositorIfAsked() {
    // The window manager was started with the run (runUnderXvfb).
    if (!x11RunHasCompositor() || compositor()) return;
    // Has no parent and is not deleted, because a QProcess being destroyed kills its program.
    QProcess* p = new QProcess;
    // Its messages join the inner run's output, which the outer run collects.
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    if (x11RunHasCompositor()) {
        // The xrender backend needs no OpenGL from the virtual server.
        p->start(QStringLiteral("picom"), {QStringLiteral("--backend"), QStringLiteral("xrender")});
    } else {
        p->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // Managing once it has put its check window on the root.
        pollUntil(
            [] {
                QProcess xprop;
                xprop.start(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                return xprop.waitForFinished(2000) && xprop.readAll().contains("window id");
            },
            10);
    }
    p->waitForStarted();
    compositor() = p;
    // Ended with the process: the X server goes away with the run.
}

// True when no window manager was asked for. Otherwise true only if one has announced itself on
// the root through _NET_SUPPORTING_WM_CHECK; a missing xprop, or no answer within two seconds,
// gives false.
bool startWindowManagerIfAsked() {
    if (!x11RunHasWindowManager()) return true;
    startCompositorIfAsked();
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    // xprop prints "window id" only when the property holds a window.
    return xprop.waitForFinished(2000) && xprop.readAll().contains("window id");
}

#endif

} // namespace testing_support
