// SPDX-License-Identifier: GPL-3.0-or-later
// The crop editor's drag step: the mouse-move handler with its composition, and the
// presentation of the composed screen, at the main window's size and at 4K, also on a 4K
// screen at 200 % and with the loupe filled on each step. Hovering and
// the part of the picture that the frame marks (which the window's label follows on every
// step) are measured too; no resampling happens in any of them.
#include "bench_main.h"

#include "editor/core/crop_editor_core.h"
#include "raster/core/bitmap.h"

#ifdef RAMKOR_HAVE_QT
#include "editor/core/crop_editor_present.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#endif

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace ramkor;

// Keeps what the editor asks to repaint, as the widget turns it into Qt's paint region.
struct Host final : EditorHost {
    void invalidate() override { whole = true; }
    void repaintNow() override { whole = true; }
    void repaintParts(const Rect* changed, int count) override
    {
        whole = false;
        parts.assign(changed, changed + count);
    }
    void setCursor(Cursor) override {}
    SystemColors systemColors() const override { return {}; }

    bool whole = true;
    std::vector<Rect> parts;
};

struct Scene {
    // `ratio`: the screen's device pixels per logical one; the editor composes at it.
    explicit Scene(int width, int height, double ratio = 1)
    {
        core.resize(width, height);
        core.setDevicePixelRatio(ratio);
        // A picture a little larger than the display, so that it is shrunk to fit.
        ScreenBitmap picture(width * 5 / 4, height * 5 / 4);
        for (int y = 0; y < picture.height(); ++y) {
            Pixel* row = picture.scanline(y);
            for (int x = 0; x < picture.width(); ++x)
                row[x] = Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                               static_cast<std::uint8_t>(x + y), 255};
        }
        core.setBitmap(picture);
        core.setKeepAspectRatio(false);
        const Rect d = core.displayRect();
        frame = Rect{d.right / 5, d.bottom / 5, d.right * 3 / 5, d.bottom * 3 / 5};
        core.setCropArea(frame);
        core.composeVirtualScreen();
#ifdef RAMKOR_HAVE_QT
        target = QImage(core.screen().width(), core.screen().height(), QImage::Format_RGB32);
        target.setDevicePixelRatio(ratio);
#endif
    }

    // Start dragging the south-east anchor (or the whole frame).
    void startDrag(bool wholeFrame)
    {
        const int b = core.borderSize();
        const Point p = wholeFrame ? Point{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2}
                                   : Point{frame.right, frame.bottom};
        core.mouseMove(0, p.x + b, p.y + b);
        core.mouseDown(mbLeft, ssLeft, p.x + b, p.y + b);
        at = Point{p.x + b, p.y + b};
    }

    void step(bool present)
    {
        // Back and forth by a few pixels, as a hand moves.
        flip = !flip;
        const int d = flip ? 7 : -7;
        core.mouseMove(ssLeft, at.x + d, at.y + d / 2);
#ifdef RAMKOR_HAVE_QT
        if (present) {
            // As Qt paints a widget: clipped to the region asked for, the rows of its bounds.
            QPainter painter(&target);
            QRect rows;
            if (!host.whole) {
                QRegion region;
                for (const Rect& r : host.parts)
                    region += QRect(r.left, r.top, r.width(), r.height());
                painter.setClipRegion(region);
                rows = region.boundingRect();
            }
            presentBitmap(painter, core.screen(), rows, core.devicePixelRatio());
        }
#else
        (void)present;
#endif
    }

    Host host;
    CropEditorCore core{&host};
    Rect frame;
    Point at;
    bool flip = false;
#ifdef RAMKOR_HAVE_QT
    QImage target;
#endif
};

void BM_DragStep(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    scene.startDrag(false);
    for (auto _ : state)
        scene.step(true);
}
BENCHMARK(BM_DragStep)->Args({446, 458})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The same on a 4K screen at 200 %: the editor is 1920 x 1080 logical pixels and is
// composed and presented at 3840 x 2160 device pixels.
void BM_DragStepAtRatio(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                static_cast<double>(state.range(2)) / 100);
    scene.startDrag(false);
    for (auto _ : state)
        scene.step(true);
}
BENCHMARK(BM_DragStepAtRatio)->Args({1920, 1080, 200})->Unit(benchmark::kMillisecond);

// A drag step on a 4K screen that also fills the loupe (about 140 x 140 device pixels) from
// the full picture, as the widget does on every step.
void BM_DragStepWithLoupe(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    scene.startDrag(false);
    ScreenBitmap loupe;
    for (auto _ : state) {
        scene.step(true);
        scene.core.renderLoupe(loupe, 140);
        benchmark::DoNotOptimize(loupe.scanline(70));
    }
}
BENCHMARK(BM_DragStepWithLoupe)->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_MoveStep(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    scene.startDrag(true);
    for (auto _ : state)
        scene.step(true);
}
BENCHMARK(BM_MoveStep)->Args({446, 458})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The handler alone, without the presentation.
void BM_DragCompose(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    scene.startDrag(false);
    for (auto _ : state)
        scene.step(false);
}
BENCHMARK(BM_DragCompose)->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The whole screen composed step by step, as a drag step would without the cache.
void BM_PlainCompose(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        scene.core.composeVirtualScreenPlain();
}
BENCHMARK(BM_PlainCompose)->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_Hover(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int b = scene.core.borderSize();
    const Rect f = scene.frame;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // Over an anchor, then inside the frame away from the anchors.
        if (flip)
            scene.core.mouseMove(0, f.right + b, f.bottom + b);
        else
            scene.core.mouseMove(0, (f.left + f.right) / 2 + b, (f.top + f.bottom) / 2 + b);
    }
}
BENCHMARK(BM_Hover)->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

// What the label adds to a drag step: the part of the picture, integers only.
void BM_CropPart(benchmark::State& state)
{
    Scene scene(3840, 2160);
    scene.core.setKeepAspectRatio(state.range(0) != 0);
    scene.core.setCropArea(scene.frame);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.core.cropPart());
}
BENCHMARK(BM_CropPart)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

#ifdef RAMKOR_HAVE_QT
void BM_Present(benchmark::State& state)
{
    Scene scene(3840, 2160);
    const bool single = state.range(0) != 0;
    for (auto _ : state) {
        QPainter painter(&scene.target);
        single ? presentBitmapFlipped(painter, scene.core.virtualScreen())
               : presentBitmap(painter, scene.core.virtualScreen());
    }
}
BENCHMARK(BM_Present)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
RAMKOR_RATIO("present_rows_vs_flipped_transform", "BM_Present/0", "BM_Present/1");
#endif

RAMKOR_BUDGET("drag_step_budget", "BM_DragStep/3840/2160", 16.7e6);
RAMKOR_BUDGET("drag_step_budget_r2", "BM_DragStepAtRatio/1920/1080/200", 16.7e6);
RAMKOR_BUDGET("move_step_budget", "BM_MoveStep/3840/2160", 16.7e6);
RAMKOR_BUDGET("drag_step_with_loupe_budget", "BM_DragStepWithLoupe/3840/2160", 16.7e6);
RAMKOR_RATIO("drag_compose_vs_plain_compose", "BM_DragCompose/3840/2160", "BM_PlainCompose/3840/2160");

} // namespace

RAMKOR_BENCH_MAIN()
