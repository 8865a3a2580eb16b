#include "docked/CollapseAnimation.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

double CollapseAnimation::shapedProgress(float p) {
    const float v = p * p;
    return double(v);
}

void CollapseAnimation::setCurrentProgress(float progress) {
    const double v = shapedProgress(progress);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        if (AnimationDelegate* d = liveDelegate()) d->collapseAnimation(this, v);
    } else {
        // The delegate works on the main thread only. The animation may be
        // gone by the time the report runs: then nothing is reported.
        QPointer<CollapseAnimation> self(this);
        QMetaObject::invokeMethod(
            app,
            [self, v] {
                if (!self) return;
                if (AnimationDelegate* d = self->liveDelegate()) d->collapseAnimation(self.data(), v);
            },
            Qt::QueuedConnection);
    }
    ProgressAnimation::setCurrentProgress(progress);
}
