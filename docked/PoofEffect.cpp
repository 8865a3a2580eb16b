/*
 * Plays a short cloud animation in a transparent window of its own. show() opens the window and
 * schedules all the steps at once; each step hands the painting widget a new progress, and the
 * last one closes the window and reports back. The pending steps share ownership of the window, so
 * nobody else has to hold it.
 */
#include "docked/PoofEffect.h"

#include "platform/Scheduler.h"
#include "platform/Window.h"
#include "platform/WindowLevels.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <memory>

namespace poof {

namespace {

constexpr int kFrames = 8;

class CloudView : public QWidget {
public:
    // Runs from 0 towards 1; written by the timed steps in show() and read at the next paint.
    double progress = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = std::min(width(), height());
        const QPointF centre(width() / 2.0, height() / 2.0);
        const double grow = 0.25 + 0.35 * progress;
        p.setPen(Qt::NoPen);
        // The puffs fade as they grow: alpha is 230 at the start and 28 at progress 0.875, the
        // last value drawn.
        p.setBrush(QColor(235, 235, 235, int(230 * (1 - progress))));
        // Five puffs around the centre and one in it.
        for (int i = 0; i < 5; ++i) {
            // Adding the progress, in radians, turns the ring a little while it widens.
            const double angle = i * 2 * M_PI / 5 + progress;
            const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * s * 0.22 * (0.6 + progress);
            p.drawEllipse(at, s * grow * 0.45, s * grow * 0.45);
        }
        p.drawEllipse(centre, s * grow * 0.5, s * grow * 0.5);
    }
};

} // namespace

// An item of 300 by 40 gives 100, one of 300 by 200 gives 200.
double sideForRect(const platform::Rect& rect) {
    return std::min(std::max(rect.width(), 100.0), std::max(rect.height(), 100.0));
}

void show(const platform::Rect& rect, std::function<void()> done) {
    const double side = sideForRect(rect);
    auto window = std::make_shared<platform::Window>(
        platform::Rect(rect.midX() - side / 2, rect.midY() - side / 2, side, side));
    window->setOpaque(false);
    window->setBackgroundColor(Qt::transparent);
    window->setIgnoresMouseEvents(true);
    window->setHasShadow(false);
    window->setLevel(platform::kPopUpMenuWindowLevel);
    auto* cloud = new CloudView;
    auto* layout = new QVBoxLayout(window->widget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cloud);
    window->orderFront();
    QObject* context = QCoreApplication::instance();
    for (int frame = 1; frame <= kFrames; ++frame) {
        // Each step captures the window, which keeps it and the cloud inside it alive until the
        // last step has run. With 8 frames in 0.25 seconds, step 1 comes after about 0.03 seconds
        // and sets progress 0.125; step 8 draws nothing and closes.
        platform::runAfter(kDuration * frame / kFrames, context, [window, cloud, frame, done] {
            if (frame < kFrames) {
                cloud->progress = double(frame) / kFrames;
                cloud->update();
                return;
            }
            window->orderOut();
            window->close();
            if (done) done();
        });
    }
}

} // namespace poof
