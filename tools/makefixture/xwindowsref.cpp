// The reference for make startup-bench: shows N tab-sized windows on the X
// display of $DISPLAY in one go, the way the program shows its tabs, but
// with nothing else to do, and waits to be ended by a signal. It tells how
// long the windows alone take on this display, so that the program's time
// can be read against it.
//
//   xwindowsref qt N    Qt widgets as the program makes its tab windows:
//                       top-level, frameless, no window manager, stay on
//                       top, taking no focus, translucent, and (without a
//                       compositor) shaped to a rounded tab before they are
//                       shown; each paints its tab when exposed.
//   xwindowsref xcb N   the same windows made directly with xcb: no reply
//                       awaited, the tab picture held by the X server as the
//                       windows' background, which it paints itself.
//
// The windows are spread over the edges of the first two monitors as
// makefixture --notes spreads the notes.
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLong = 56, kShort = 40, kRadius = 8;

// The frame of window i (top-left coordinates) on the given screens.
QRect frameOf(int i, int count, const std::vector<QRect>& screens) {
    const int edges = 4 * int(screens.size());
    const int perEdge = (count + edges - 1) / edges;
    const int edge = i % edges, slot = i / edges;
    const QRect s = screens[size_t(edge / 4)];
    const double along = (slot + 0.5) / perEdge;
    switch (edge % 4) {
    case 0: return {s.x() + int(along * (s.width() - kLong)), s.bottom() - kShort + 1, kLong, kShort};
    case 1: return {s.x() + int(along * (s.width() - kLong)), s.y(), kLong, kShort};
    case 2: return {s.x(), s.y() + int(along * (s.height() - kLong)), kShort, kLong};
    default: return {s.right() - kShort + 1, s.y() + int(along * (s.height() - kLong)), kShort, kLong};
    }
}

QPainterPath tabPath(QSize size) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kRadius, kRadius);
    return path;
}

QImage tabPicture(QSize size) {
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(tabPath(size), QColor(254, 243, 139));
    p.end();
    return picture;
}

// The pixels of the tab at least half opaque, as a region (for a shape).
QRegion tabRegion(QSize size) {
    const QImage picture = tabPicture(size);
    QRegion region;
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        int x = 0;
        while (x < picture.width()) {
            while (x < picture.width() && qAlpha(line[x]) < 128) ++x;
            const int start = x;
            while (x < picture.width() && qAlpha(line[x]) >= 128) ++x;
            if (x > start) region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

bool compositorRuns(xcb_connection_t* c, int screen) {
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) return false;
    xcb_get_selection_owner_reply_t* owner =
        atom->atom ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr) : nullptr;
    const bool runs = owner && owner->owner != XCB_NONE;
    free(owner);
    free(atom);
    return runs;
}

class Tab : public QWidget {
public:
    Tab() {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(tabPath(size()), QColor(254, 243, 139));
    }
};

int runQt(int argc, char** argv, int count) {
    QApplication app(argc, argv);
    std::vector<QRect> screens;
    for (QScreen* s : QGuiApplication::screens()) screens.push_back(s->geometry());
    if (screens.empty()) return 1;
    if (screens.size() > 2) screens.resize(2);
    auto* native = app.nativeInterface<QNativeInterface::QX11Application>();
    const bool shaped = !native || !compositorRuns(native->connection(), 0);
    std::vector<Tab*> tabs;
    QTimer::singleShot(0, &app, [&] {
        for (int i = 0; i < count; ++i) {
            auto* tab = new Tab;
            tab->setGeometry(frameOf(i, count, screens));
            if (shaped) tab->setMask(tabRegion(tab->size()));
            tab->show();
            tabs.push_back(tab);
        }
    });
    return app.exec();
}

int runXcb(int count) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const bool shaped = !compositorRuns(c, 0);
    // The two-screen display's monitors, as the benchmark sets them up.
    const std::vector<QRect> screens = {QRect(0, 0, 1440, 900), QRect(1440, 0, 1280, 1024)};

    // With a compositor the windows are 32-bit, as the program's are.
    xcb_visualid_t visual = screen->root_visual;
    uint8_t depth = screen->root_depth;
    if (!shaped) {
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != 32) continue;
            xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data);
            if (v.rem) {
                visual = v.data->visual_id;
                depth = 32;
            }
        }
    }
    const xcb_colormap_t colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);

    // One picture per tab size, held by the server.
    struct Picture {
        QSize size;
        xcb_pixmap_t pixmap;
        QRegion shape;
    };
    std::vector<Picture> pictures;
    xcb_gcontext_t gc = 0;
    auto pictureFor = [&](QSize size) -> const Picture& {
        for (const Picture& p : pictures)
            if (p.size == size) return p;
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, depth, pixmap, screen->root, uint16_t(size.width()), uint16_t(size.height()));
        if (!gc) {
            gc = xcb_generate_id(c);
            xcb_create_gc(c, gc, pixmap, 0, nullptr);
        }
        QImage image = tabPicture(size);
        if (depth != 32) {
            // Opaque where shown: the shape cuts the rest.
            for (int y = 0; y < image.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(line[x]) >= 128) line[x] = qUnpremultiply(line[x]) | 0xFF000000u;
            }
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(size.width()), uint16_t(size.height()), 0, 0,
                      0, depth, uint32_t(image.sizeInBytes()), image.constBits());
        pictures.push_back({size, pixmap, shaped ? tabRegion(size) : QRegion()});
        return pictures.back();
    };

    for (int i = 0; i < count; ++i) {
        const QRect f = frameOf(i, count, screens);
        const Picture& picture = pictureFor(f.size());
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[] = {picture.pixmap, 0, 1,
                                   XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                                       XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                   colormap};
        xcb_create_window(c, depth, w, screen->root, int16_t(f.x()), int16_t(f.y()), uint16_t(f.width()),
                          uint16_t(f.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK |
                              XCB_CW_COLORMAP,
                          values);
        if (shaped) {
            std::vector<xcb_rectangle_t> rects;
            for (const QRect& r : picture.shape)
                rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0,
                                 uint32_t(rects.size()), rects.data());
        }
        xcb_map_window(c, w);
    }
    xcb_flush(c);
    // Ended by a signal.
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) free(e);
    xcb_disconnect(c);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "qt") != 0 && std::strcmp(argv[1], "xcb") != 0) || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: xwindowsref qt|xcb N\n");
        return 64;
    }
    const int count = std::atoi(argv[2]);
    return std::strcmp(argv[1], "qt") == 0 ? runQt(argc, argv, count) : runXcb(count);
}
