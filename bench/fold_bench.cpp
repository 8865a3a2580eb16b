// Frames of the fold: a 400 x 600-point snapshot at scale 2 (800 x 1200
// pixels), cut into 4 folds (8 panels), rendered at several progresses, in
// the sliding variant, and through the reference QPainter path for
// comparison.
#include "docked/OrigamiLayer.h"
#include "platform/LayerRenderer.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <memory>

namespace {

constexpr double kScale = 2.0;
constexpr double kWidth = 400.0, kHeight = 600.0;

QImage snapshot() {
    QImage image(int(kWidth * kScale), int(kHeight * kScale), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, image.width(), image.height());
    g.setColorAt(0, QColor(250, 240, 200));
    g.setColorAt(1, QColor(200, 220, 250));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(40, 40, 60));
    for (int y = 40; y < image.height(); y += 36) p.drawLine(30, y, image.width() - 30 - (y * 7) % 200, y);
    return image;
}

struct Scene {
    std::shared_ptr<platform::Layer> root = platform::Layer::layer();
    std::shared_ptr<OrigamiLayer> fold = OrigamiLayer::layer();
    QImage target;

    // Docked at the bottom the snapshot is 400 x 600 points; docked at the
    // left it is turned to 600 x 400, so both fold 600 points in 4 folds.
    explicit Scene(bool sliding, EdgeAnchor anchor = EdgeAnchorBottom) {
        const bool side = !IsTopOrBottomAnchor(anchor);
        const double w = side ? kHeight : kWidth, h = side ? kWidth : kHeight;
        target = QImage(int(w * kScale), int(h * kScale), QImage::Format_ARGB32_Premultiplied);
        root->setBounds(QRectF(0, 0, w, h));
        QImage px = snapshot();
        if (side) px = px.transformed(QTransform().rotate(90));
        px.setDevicePixelRatio(kScale);
        const UIImage scaled(px);
        fold->setAnchor(anchor);
        fold->setFrame(QRectF(0, 0, w, h));
        fold->setImage(scaled);
        fold->setNumberOfFolds(4);
        fold->updateImage(scaled, kScale);
        fold->setGeometryFlipped(true);
        root->addSublayer(fold);
        fold->setSlidingAnimation(sliding);
        fold->setProgress(0);
    }
};

void renderFrames(benchmark::State& state, bool sliding, bool fast) {
    Scene scene(sliding);
    const double progress = double(state.range(0)) / 100.0;
    scene.fold->setProgress(progress);
    platform::RenderOptions options;
    options.fastPath = fast;
    for (auto _ : state) {
        platform::LayerRenderer::renderInto(&scene.target, scene.root.get(), kScale, options);
        benchmark::DoNotOptimize(scene.target.constBits());
    }
}

void BM_FoldFrame(benchmark::State& state) { renderFrames(state, false, true); }

// Docked at the left: every destination column comes from one source column.
void BM_FoldFrameLeftEdge(benchmark::State& state) {
    Scene scene(false, EdgeAnchorLeft);
    scene.fold->setProgress(double(state.range(0)) / 100.0);
    platform::RenderOptions options;
    options.transposed = true;
    for (auto _ : state) {
        platform::LayerRenderer::renderInto(&scene.target, scene.root.get(), kScale, options);
        benchmark::DoNotOptimize(scene.target.constBits());
    }
}
void BM_SlideFrame(benchmark::State& state) { renderFrames(state, true, true); }
void BM_FoldFrameReference(benchmark::State& state) { renderFrames(state, false, false); }

// With the shadow a note's animation window gives its fold layer.
void BM_FoldFrameWithShadow(benchmark::State& state) {
    Scene scene(false);
    scene.fold->setShadowColor(Qt::black);
    scene.fold->setShadowRadius(4.0);
    scene.fold->setShadowOpacity(0.4f);
    scene.fold->setShadowOffset(QSizeF(0, 5));
    scene.fold->setProgress(double(state.range(0)) / 100.0);
    for (auto _ : state) {
        platform::LayerRenderer::renderInto(&scene.target, scene.root.get(), kScale);
        benchmark::DoNotOptimize(scene.target.constBits());
    }
}

// A whole fold animation step: progress change plus frame.
void BM_FoldStep(benchmark::State& state) {
    Scene scene(false);
    int i = 0;
    for (auto _ : state) {
        scene.fold->setProgress(0.25 + 0.5 * double(i++ % 50) / 50.0);
        platform::LayerRenderer::renderInto(&scene.target, scene.root.get(), kScale);
        benchmark::DoNotOptimize(scene.target.constBits());
    }
}

} // namespace

BENCHMARK(BM_FoldFrame)->Arg(25)->Arg(50)->Arg(75)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldFrameLeftEdge)->Arg(25)->Arg(50)->Arg(75)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideFrame)->Arg(25)->Arg(50)->Arg(75)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldFrameReference)->Arg(25)->Arg(50)->Arg(75)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldFrameWithShadow)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldStep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
