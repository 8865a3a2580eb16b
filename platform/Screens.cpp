#include "platform/Screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace platform {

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
        realScreensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { realScreensChanged(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { realScreensChanged(); });
}

void Screens::watch(QScreen* s) {
    connect(s, &QScreen::geometryChanged, this, [this] { realScreensChanged(); });
    connect(s, &QScreen::availableGeometryChanged, this, [this] { realScreensChanged(); });
    // A change of scale comes with a change of logical or physical resolution.
    connect(s, &QScreen::logicalDotsPerInchChanged, this, [this] { realScreensChanged(); });
    connect(s, &QScreen::physicalDotsPerInchChanged, this, [this] { realScreensChanged(); });
}

void Screens::realScreensChanged() {
    if (!fake_) emit screensChanged();
}

QRectF Screens::primaryQtGeometry() const {
    if (fake_) return fake_->isEmpty() ? QRectF() : QRectF(0, 0, fake_->first().frame.width(), fake_->first().frame.height());
    QScreen* p = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return p ? QRectF(p->geometry()) : QRectF();
}

double Screens::primaryHeight() const { return primaryQtGeometry().height(); }

QVector<ScreenInfo> Screens::screens() const {
    if (fake_) return *fake_;
    QVector<ScreenInfo> out;
    if (!qGuiApp) return out;
    // Made before the application was: follow its screens from now on.
    if (!connected_) const_cast<Screens*>(this)->connectToApplication();
    QScreen* primaryScreen = QGuiApplication::primaryScreen();
    QList<QScreen*> list = QGuiApplication::screens();
    if (primaryScreen && list.removeOne(primaryScreen)) list.prepend(primaryScreen);
    out.reserve(list.size());
    for (QScreen* s : list)
        out.append(ScreenInfo{s->name(), fromQt(QRectF(s->geometry())), fromQt(QRectF(s->availableGeometry())),
                              s->devicePixelRatio()});
    return out;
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

Point Screens::mouseLocation() const {
    if (fakeMouse_) return *fakeMouse_;
    return fromQt(QPointF(QCursor::pos()));
}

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

void Screens::setFakeScreens(const QVector<ScreenInfo>& screens) {
    fake_ = screens;
    emit screensChanged();
}

void Screens::setFakeMouseLocation(Point p) { fakeMouse_ = p; }

void Screens::clearFake() {
    const bool had = fake_.has_value();
    fake_.reset();
    fakeMouse_.reset();
    if (had) emit screensChanged();
}

Rect Screens::fromQt(const QRectF& r) const {
    const QRectF p = primaryQtGeometry();
    return Rect(r.x() - p.x(), p.y() + p.height() - (r.y() + r.height()), r.width(), r.height());
}

QRectF Screens::toQt(const Rect& r) const {
    const QRectF p = primaryQtGeometry();
    return QRectF(r.minX() + p.x(), p.y() + p.height() - (r.minY() + r.height()), r.width(), r.height());
}

Point Screens::fromQt(const QPointF& q) const {
    const QRectF p = primaryQtGeometry();
    return Point{q.x() - p.x(), p.y() + p.height() - q.y()};
}

QPointF Screens::toQt(Point pt) const {
    const QRectF p = primaryQtGeometry();
    return QPointF(pt.x + p.x(), p.y() + p.height() - pt.y);
}

QScreen* Screens::qscreen(const ScreenInfo& info) const {
    if (fake_ || !qGuiApp) return nullptr;
    QScreen* byName = nullptr;
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() != info.name) continue;
        if (fromQt(QRectF(s->geometry())) == info.frame) return s;
        if (!byName) byName = s;
    }
    return byName;
}

} // namespace platform
