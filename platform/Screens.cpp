#include "platform/Screens.h"

#include <QCursor>
#include <algorithm>
#include <QGuiApplication>
#include <QScreen>

namespace platform {
namespace {

// The conversions, against the primary screen's Qt geometry.
Rect rectFromQt(const QRectF& r, const QRectF& p) {
    return Rect(r.x() - p.x(), p.y() + p.height() - (r.y() + r.height()), r.width(), r.height());
}

QRectF rectToQt(const Rect& r, const QRectF& p) {
    return QRectF(r.minX() + p.x(), p.y() + p.height() - (r.minY() + r.height()), r.width(), r.height());
}

Point pointFromQt(const QPointF& q, const QRectF& p) { return Point{q.x() - p.x(), p.y() + p.height() - q.y()}; }

QPointF pointToQt(Point pt, const QRectF& p) { return QPointF(pt.x + p.x(), p.y() + p.height() - pt.y); }

// The desktop's screens and pointer, as Qt sees them.
class DesktopScreens final : public ScreenSource {
public:
    QVector<ScreenInfo> screens() const override {
        QVector<ScreenInfo> out;
        if (!qGuiApp) return out;
        const QRectF primary = primaryQtGeometry();
        QScreen* primaryScreen = QGuiApplication::primaryScreen();
        QList<QScreen*> list = QGuiApplication::screens();
        if (primaryScreen && list.removeOne(primaryScreen)) list.prepend(primaryScreen);
        out.reserve(list.size());
        for (QScreen* s : list)
            out.append(ScreenInfo{s->name(), rectFromQt(QRectF(s->geometry()), primary),
                                  rectFromQt(QRectF(s->availableGeometry()), primary), s->devicePixelRatio()});
        return out;
    }

    Point mouseLocation() const override { return pointFromQt(QPointF(QCursor::pos()), primaryQtGeometry()); }

    QRectF primaryQtGeometry() const override {
        QScreen* p = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
        return p ? QRectF(p->geometry()) : QRectF();
    }

    QScreen* qscreen(const ScreenInfo& info) const override {
        if (!qGuiApp) return nullptr;
        const QRectF primary = primaryQtGeometry();
        QScreen* byName = nullptr;
        for (QScreen* s : QGuiApplication::screens()) {
            if (s->name() != info.name) continue;
            if (rectFromQt(QRectF(s->geometry()), primary) == info.frame) return s;
            if (!byName) byName = s;
        }
        return byName;
    }

    bool showsDesktopScreens() const override { return true; }
};

DesktopScreens& desktopScreens() {
    static DesktopScreens* s = new DesktopScreens;
    return *s;
}

// Putting a source in use that shows other screens than the one before is a
// change of the screens.
void sourceReplaced(const ScreenSource& before, const ScreenSource& after) {
    if (!before.showsDesktopScreens() || !after.showsDesktopScreens()) emit Screens::instance().screensChanged();
}

} // namespace

QUIVER_DEFINE_OBSERVED_SERVICE(ScreenSource, desktopScreens(), sourceReplaced)

void ScreenSource::reportScreensChanged() const {
    if (&instance() == this) emit Screens::instance().screensChanged();
}

Screens& Screens::instance() {
    // Lives as long as the process; it follows the application's screens.
    static Screens* s = new Screens;
    return *s;
}

Screens::Screens(QObject* parent) : QObject(parent) { connectToApplication(); }

void Screens::connectToApplication() {
    if (connected_ || !qGuiApp) return;
    connected_ = true;
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
        watch(s);
        desktopScreensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { desktopScreensChanged(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { desktopScreensChanged(); });
}

void Screens::watch(QScreen* s) {
    connect(s, &QScreen::geometryChanged, this, [this] { desktopScreensChanged(); });
    connect(s, &QScreen::availableGeometryChanged, this, [this] { desktopScreensChanged(); });
    // A change of scale comes with a change of logical or physical resolution.
    connect(s, &QScreen::logicalDotsPerInchChanged, this, [this] { desktopScreensChanged(); });
    connect(s, &QScreen::physicalDotsPerInchChanged, this, [this] { desktopScreensChanged(); });
}

void Screens::desktopScreensChanged() {
    if (ScreenSource::instance().showsDesktopScreens()) emit screensChanged();
}

QVector<ScreenInfo> Screens::screens() const {
    // Made before the application was: follow its screens from now on.
    if (!connected_ && qGuiApp) const_cast<Screens*>(this)->connectToApplication();
    QVector<ScreenInfo> list = ScreenSource::instance().screens();
    // One order whoever lists them: the primary first, then left to right,
    // top to bottom, so that an index names the same screen after a restart
    // or after another screen was plugged in.
    if (list.size() > 2)
        std::stable_sort(list.begin() + 1, list.end(), [](const ScreenInfo& a, const ScreenInfo& b) {
            if (a.frame.minX() != b.frame.minX()) return a.frame.minX() < b.frame.minX();
            return a.frame.maxY() > b.frame.maxY();
        });
    return list;
}

std::optional<ScreenInfo> Screens::primary() const {
    const QVector<ScreenInfo> list = screens();
    if (list.isEmpty()) return std::nullopt;
    return list.first();
}

int Screens::indexOfScreenContaining(Point p) const {
    const QVector<ScreenInfo> list = screens();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].frame.contains(p)) return i;
    return -1;
}

Point Screens::mouseLocation() const { return ScreenSource::instance().mouseLocation(); }

std::optional<ScreenInfo> Screens::mouseScreen() const {
    const QVector<ScreenInfo> list = screens();
    if (list.isEmpty()) return std::nullopt;
    const Point p = mouseLocation();
    for (const ScreenInfo& s : list)
        if (s.frame.contains(p)) return s;
    // The pointer on the top row of a screen stands at its maxY.
    for (const ScreenInfo& s : list)
        if (p.x >= s.frame.minX() && p.x < s.frame.maxX() && p.y >= s.frame.minY() && p.y <= s.frame.maxY()) return s;
    return list.first();
}

Rect Screens::fromQt(const QRectF& r) const { return rectFromQt(r, ScreenSource::instance().primaryQtGeometry()); }

QRectF Screens::toQt(const Rect& r) const { return rectToQt(r, ScreenSource::instance().primaryQtGeometry()); }

Point Screens::fromQt(const QPointF& q) const { return pointFromQt(q, ScreenSource::instance().primaryQtGeometry()); }

QPointF Screens::toQt(Point pt) const { return pointToQt(pt, ScreenSource::instance().primaryQtGeometry()); }

QScreen* Screens::qscreen(const ScreenInfo& info) const { return ScreenSource::instance().qscreen(info); }

} // namespace platform
