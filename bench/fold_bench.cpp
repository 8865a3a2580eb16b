// Frames of the fold: a 400 x 600-point snapshot at scale 2 (800 x 1200
// pixels), cut into 4 folds (8 panels), on every edge, with and without the
// shadow, at 25, 50 and 75 %, folding and sliding, each beside the QPainter
// reference path drawing the same tree. Wall time. Goal: every frame
// <= 2 ms.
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

    // Docked at the top or bottom the snapshot is 400 x 600 points; docked
    // at a side it is turned to 600 x 400, so every edge folds 600 points in
    // 4 folds.
    explicit Scene(bool sliding, EdgeAnchor anchor = EdgeAnchorBottom, bool shadow = false) {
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
        if (shadow) { // the shadow a note's animation window gives its fold layer
            fold->setShadowColor(Qt::black);
            fold->setShadowRadius(4.0);
            fold->setShadowOpacity(0.4f);
            fold->setShadowOffset(QSizeF(0, 5));
        }
        fold->setProgress(0);
    }

    // The options the animation view draws this scene with.
    platform::RenderOptions options(bool fast) const {
        platform::RenderOptions o;
        o.fastPath = fast;
        o.transposed = fast && !fold->foldsVertically() && !fold->slidingAnimation();
        return o;
    }
};

const EdgeAnchor kEdges[] = {EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorLeft, EdgeAnchorRight};
const char* const kEdgeNames[] = {"bottom", "top", "left", "right"};

// One frame of the fold: args are the edge (0 bottom, 1 top, 2 left, 3
// right), the shadow (0 or 1) and the progress in percent. `fast` picks our
// renderer; otherwise the QPainter reference draws the same tree.
void renderFrames(benchmark::State& state, bool fast, bool sliding = false) {
    const int edge = int(state.range(0));
    Scene scene(sliding, kEdges[edge], state.range(1) != 0);
    scene.fold->setProgress(double(state.range(2)) / 100.0);
    const platform::RenderOptions options = scene.options(fast);
    for (auto _ : state) {
        platform::LayerRenderer::renderInto(&scene.target, scene.root.get(), kScale, options);
        benchmark::DoNotOptimize(scene.target.constBits());
    }
    state.SetLabel(std::string(kEdgeNames[edge]) + (state.range(1) ? " shadow" : ""));
}

void BM_FoldFrame(benchmark::State& state) { renderFrames(state, true); }
void BM_FoldFrameReference(benchmark::State& state) { renderFrames(state, false); }
void BM_SlideFrame(benchmark::State& state) { renderFrames(state, true, true); }
void BM_SlideFrameReference(benchmark::State& state) { renderFrames(state, false, true); }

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

// Each variant's frame beside the reference of the same edge, shadow and
// progress, in wall time (the reference draws on several threads).
void variants(benchmark::internal::Benchmark* b) {
    b->ArgNames({"edge", "shadow", "progress"});
    for (int edge = 0; edge < 4; ++edge)
        for (int shadow = 0; shadow < 2; ++shadow)
            for (int progress : {25, 50, 75}) b->Args({edge, shadow, progress});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_FoldFrame)->Apply(variants);
BENCHMARK(BM_FoldFrameReference)->Apply(variants);
BENCHMARK(BM_SlideFrame)->Apply(variants);
BENCHMARK(BM_SlideFrameReference)->Apply(variants);
BENCHMARK(BM_FoldStep)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
