// foldframes: opens a sample note docked at the bottom edge and closes it
// again, on a clock of its own, and writes what the screen shows at every
// thirtieth of a second into PNG files, so that the fold can be checked by
// eye:
//
//   foldframes [--slide] [--scale S] OUTDIR
//
// Writes OUTDIR/closed.png (the tab before anything moves), OUTDIR/open-NNN.png (closed tab, unfolding, open note) and
// OUTDIR/close-NNN.png (folding back to the tab), and OUTDIR/sheet.png with
// every fourth frame side by side. Each picture is the part of the screen
// around the note: the animation window rendered by the layer renderer while
// the note moves, the real tab and content windows before and after. With
// --slide the note slides out of its edge instead of folding. Settings live
// in a folder of this run only.
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "docked/AnimationWindow.h"
#include "windowstate/DataModel.h"
#include "windowstate/RimletExtension.h"
#include "notes/KXDocument.h"
#include "notes/KXTextViewWindowController.h"
#include "platform/Resources.h"
#include "platform/Scheduler.h"
#include "platform/FakeScreens.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "themes/ThemeManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kFrameInterval = 1.0 / 30;
constexpr double kDuration = 0.6; // seconds of the fold

struct Scene {
    platform::Rect area; // the part of the screen drawn (global points)
    platform::Rect usable;
    double scale = 1.0;
};

// Draws a window picture of `size` points at its frame.
void drawAt(QPainter& p, const Scene& s, const platform::Rect& frame, const QImage& picture, double alpha) {
    if (picture.isNull() || alpha <= 0) return;
    const QRectF target((frame.minX() - s.area.minX()) * s.scale, (s.area.maxY() - frame.maxY()) * s.scale,
                        frame.width() * s.scale, frame.height() * s.scale);
    p.setOpacity(alpha);
    p.drawImage(target, picture);
    p.setOpacity(1.0);
}

// The real window as its widgets draw it (at the screen's pixel ratio).
QImage grabWindow(platform::Window* window) {
    if (!window || !window->widget()) return QImage();
    return window->widget()->grab().toImage();
}

QImage frame(const Scene& s, KXWindowController* c) {
    QImage image(int(std::lround(s.area.width() * s.scale)), int(std::lround(s.area.height() * s.scale)),
                 QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // A plain desktop, with the panel below the usable frame drawn darker.
    QLinearGradient desk(0, 0, 0, image.height());
    desk.setColorAt(0, QColor(70, 96, 132));
    desk.setColorAt(1, QColor(40, 58, 84));
    p.fillRect(image.rect(), desk);
    const double panelTop = (s.area.maxY() - s.usable.minY()) * s.scale;
    if (panelTop < image.height())
        p.fillRect(QRectF(0, panelTop, image.width(), image.height() - panelTop), QColor(20, 20, 24));

    AnimationWindow* animation = c->animationWindow();
    if (animation && animation->alphaValue() > 0) {
        drawAt(p, s, animation->frame(), animation->renderFrame(s.scale), animation->alphaValue());
    } else {
        // The real windows lay their views out from the event loop.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (ContentWindow* content = c->contentWindow())
            drawAt(p, s, content->frame(), grabWindow(content), content->alphaValue());
        if (HeaderWindow* tab = c->headerWindow()) drawAt(p, s, tab->frame(), grabWindow(tab), tab->alphaValue());
    }
    return image;
}

void print(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    if (settings.isValid()) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(settings.filePath(QStringLiteral("data"))));
    }
    QApplication app(argc, argv);

    bool slide = false;
    double scale = 1.0;
    QString outDir;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--slide")) slide = true;
        else if (a == QLatin1String("--scale") && i + 1 < arguments.size()) scale = arguments[++i].toDouble();
        else if (!a.startsWith(QLatin1Char('-')) && outDir.isEmpty()) outDir = a;
        else outDir.clear(), i = arguments.size();
    }
    if (outDir.isEmpty() || !(scale >= 1 && scale <= 4)) {
        std::fprintf(stderr, "usage: foldframes [--slide] [--scale S] OUTDIR\n");
        return 2;
    }
    if (!QDir().mkpath(outDir)) {
        print(QStringLiteral("cannot make %1").arg(outDir));
        return 2;
    }
    const QDir out(outDir);

    // One screen of known size: the pictures do not depend on the display.
    const platform::ScreenInfo screen{QStringLiteral("frames"), platform::Rect(0, 0, 1440, 900),
                                      platform::Rect(0, 40, 1440, 838), scale};
    const platform::ScopedFake<platform::ScreenSource, platform::FakeScreens> screens(
        QVector<platform::ScreenInfo>{screen});
    // Only the shipped collections: no custom themes folder.
    ThemeManager shippedOnly(platform::resourcesPath(), QString());
    const platform::ScopedInstance<ThemeManager> useShippedOnly(shippedOnly);
    settings::installDefaults();
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setFloat(kDuration, QLatin1String(Settings::KXFoldAnimationSpeed));
    defaults.setBool(!slide, QLatin1String(Settings::KXFoldingEffect));
    defaults.setBool(false, QLatin1String(Settings::KXAutoHide));

    platform::ScopedManualScheduler clock;

    KXDocument document;
    std::unique_ptr<DataModel> model = DataModel::defaultModelForType(kRTFDocumentType);
    model->setLocation({0.5, 0});
    model->setScreenIndex(0);
    QTextDocument text(
        QStringLiteral("Shopping\n\nMilk, bread, two lemons, coffee beans, rice, a bunch of basil.\n\n"
                       "Call the plumber before Friday.\nReturn the library books.\n\n"
                       "Ideas: fold the note like paper, one panel after another, so that it opens from its tab."));
    model->setAttributedString(&text);
    document.setModel(std::move(model));
    document.setBackgroundColor(QColor(255, 244, 168));
    auto controller = KXWindowController::create<KXTextViewWindowController>(&document);
    DataModel* m = document.model();
    if (!m || !controller->headerWindow()) {
        print(QStringLiteral("no note could be made"));
        return 1;
    }

    // The area: the open note with a margin, down to the bottom of the screen.
    const platform::Point openOrigin = m->expandedHeaderOrigin();
    const platform::Size content = m->contentSize();
    Scene scene;
    scene.scale = scale;
    scene.usable = RimletExtension::edgyFrame(screen);
    const double margin = 40;
    scene.area = platform::Rect(openOrigin.x - margin, 0, content.width + 2 * margin,
                                openOrigin.y + m->headerHeight() + margin);

    std::vector<QImage> sheet;
    int written = 0;
    auto record = [&](const QString& name) {
        const QImage image = frame(scene, controller.get());
        if (!image.save(out.filePath(name))) {
            print(QStringLiteral("cannot write %1").arg(out.filePath(name)));
            return false;
        }
        sheet.push_back(image);
        ++written;
        return true;
    };
    auto run = [&](const char* prefix) {
        int n = 0;
        record(QStringLiteral("%1-%2.png").arg(QLatin1String(prefix)).arg(n++, 3, 10, QLatin1Char('0')));
        clock->runPending(); // the animation starts from the event loop
        for (int guard = 0; controller->isAnimating() && guard < 200; ++guard) {
            clock->advance(kFrameInterval);
            clock->runPending(); // steps the windows queue for the event loop
            record(QStringLiteral("%1-%2.png").arg(QLatin1String(prefix)).arg(n++, 3, 10, QLatin1Char('0')));
        }
        clock->advance(0.2);
        record(QStringLiteral("%1-%2.png").arg(QLatin1String(prefix)).arg(n++, 3, 10, QLatin1Char('0')));
    };

    record(QStringLiteral("closed.png"));
    controller->expand(nullptr);
    run("open");
    controller->collapse(nullptr);
    run("close");

    // Every fourth frame in one row.
    std::vector<QImage> picked;
    for (size_t i = 0; i < sheet.size(); i += 4) picked.push_back(sheet[i]);
    if (!picked.empty()) {
        const int w = picked.front().width(), h = picked.front().height();
        QImage all(int(picked.size()) * (w + 8), h, QImage::Format_ARGB32_Premultiplied);
        all.fill(Qt::white);
        QPainter p(&all);
        for (size_t i = 0; i < picked.size(); ++i) p.drawImage(int(i) * (w + 8), 0, picked[i]);
        p.end();
        all.save(out.filePath(QStringLiteral("sheet.png")));
    }
    print(QStringLiteral("%1 frames in %2").arg(written).arg(out.absolutePath()));
    controller.reset();
    return written > 0 ? 0 : 1;
}
