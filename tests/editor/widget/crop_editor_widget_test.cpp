// SPDX-License-Identifier: GPL-3.0-or-later
// The widget host under Qt's offscreen platform: cursor shapes, immediate versus later
// repaints, the presented pixels, palette colours, properties set by name, and the loupe.
#include "editor/core/crop_editor_present.h"
#include "editor/widget/crop_editor.h"

#include "raster/core/bitmap.h"
#include "raster/core/errors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace ramkor {
namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "crop_editor_widget_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

class CountingEditor : public CropEditor {
  public:
    int paints = 0;
    QRegion painted; // what the paints since the last clear covered

  protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        painted += e->region();
        CropEditor::paintEvent(e);
    }
};

void send(QWidget& w, QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::NoButton,
          Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent e(type, QPointF(x, y), QPointF(x, y), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

class CropEditorWidget : public testing::Test {
  protected:
    void SetUp() override
    {
        application();
        editor = std::make_unique<CountingEditor>();
        editor->resize(446, 458);
        editor->show();
        QApplication::processEvents();
        const ScreenBitmap picture(800, 600, Pixel{40, 120, 200, 255});
        editor->setBitmap(picture);
        editor->core().setCropArea(Rect{100, 50, 200, 183});
        editor->core().composeVirtualScreen();
        QApplication::processEvents();
    }
    void TearDown() override { editor.reset(); }

    std::unique_ptr<CountingEditor> editor;
};

TEST_F(CropEditorWidget, ForwardsTheSizeToTheCore)
{
    EXPECT_EQ(editor->core().width(), 446);
    EXPECT_EQ(editor->core().virtualScreen().height(), 458);
    EXPECT_EQ(editor->core().resampledBitmap().width(), 442);
    editor->resize(500, 400);
    QApplication::processEvents();
    EXPECT_EQ(editor->core().virtualScreen().width(), 500);
}

TEST_F(CropEditorWidget, CursorShapesFollowTheHover)
{
    struct Case {
        int x, y; // control points
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {107, 57, Qt::SizeFDiagCursor}, // north-west
        {202, 52, Qt::SizeBDiagCursor}, // north-east
        {152, 52, Qt::SizeVerCursor},   // north
        {202, 118, Qt::SizeHorCursor},  // east
        {152, 122, Qt::SizeAllCursor},  // inside the frame
        {302, 302, Qt::CrossCursor},    // on the picture, off the frame
        {1, 1, Qt::ArrowCursor},        // on the bevel
    };
    for (const Case& c : cases) {
        send(*editor, QEvent::MouseMove, c.x, c.y);
        EXPECT_EQ(editor->cursor().shape(), c.shape) << c.x << ',' << c.y;
    }
}

TEST_F(CropEditorWidget, DragStepsRepaintAtOnceSettersLater)
{
    send(*editor, QEvent::MouseMove, 302, 302);
    int before = editor->paints;
    EXPECT_EQ(editor->paints, before); // hovering paints nothing
    send(*editor, QEvent::MouseButtonPress, 302, 302, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(editor->paints, before);
    send(*editor, QEvent::MouseMove, 352, 330, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(editor->paints, before + 1); // painted before the event loop runs
    send(*editor, QEvent::MouseButtonRelease, 352, 330, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(editor->paints, before + 2);
    // Locked 3 : 4: the height is cut at the picture's bottom, the width derived back.
    EXPECT_EQ(editor->core().cropArea(), (Rect{300, 300, 323, 331}));

    before = editor->paints;
    editor->setMinWidth(50); // invalidates only
    EXPECT_EQ(editor->paints, before);
    QApplication::processEvents();
    EXPECT_EQ(editor->paints, before + 1);
}

// A drag step repaints only the ring where the frame was or is now; every composed pixel
// that changed must lie in what was repainted, or the screen would keep a stale frame.
TEST_F(CropEditorWidget, DragStepsRepaintEveryChangedPixelAndLittleElse)
{
    ScreenBitmap picture(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            picture.setPixel(x, y,
                             Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                   static_cast<std::uint8_t>(x ^ y), 255});
    editor->setBitmap(picture);
    editor->setKeepAspectRatio(false);
    editor->core().setCropArea(Rect{100, 50, 200, 183});
    editor->core().composeVirtualScreen();
    editor->repaint();
    struct Drag {
        QPoint from;
        std::vector<QPoint> steps;
    };
    const Drag drags[] = {
        {{202, 185}, {{230, 200}, {180, 150}, {400, 440}, {120, 70}}}, // south-east anchor
        {{152, 120}, {{160, 130}, {10, 10}, {300, 300}, {155, 118}}},  // the whole frame, also past the edges
        {{102, 52}, {{60, 20}, {140, 90}}},                            // north-west anchor
        {{380, 400}, {{420, 430}, {300, 250}}},                        // drawn anew
    };
    const int border = editor->core().borderSize();
    for (const Drag& drag : drags) {
        const QPoint from = drag.from + QPoint(border, border);
        send(*editor, QEvent::MouseMove, from.x(), from.y());
        send(*editor, QEvent::MouseButtonPress, from.x(), from.y(), Qt::LeftButton, Qt::LeftButton);
        bool first = true; // the press itself asks for a whole repaint
        for (const QPoint& step : drag.steps) {
            const QPoint to = step + QPoint(border, border);
            const std::unique_ptr<CustomBitmap> before = editor->core().virtualScreen().clone();
            editor->painted = QRegion();
            send(*editor, QEvent::MouseMove, to.x(), to.y(), Qt::NoButton, Qt::LeftButton);
            const CustomBitmap& after = editor->core().virtualScreen();
            ASSERT_FALSE(editor->painted.isEmpty());
            std::int64_t area = 0;
            for (const QRect& r : editor->painted)
                area += std::int64_t{r.width()} * r.height();
            int changed = 0;
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x)
                    if (!(before->getPixel(x, y) == after.getPixel(x, y))) {
                        ++changed;
                        ASSERT_TRUE(editor->painted.contains(QPoint(x, y)))
                            << "changed but not repainted: " << x << ',' << y << " on the step to " << step.x() << ','
                            << step.y();
                    }
            if (changed > 0 && !std::exchange(first, false)) {
                EXPECT_LT(area, std::int64_t{after.width()} * after.height()) << "the whole screen was repainted";
            }
        }
        send(*editor, QEvent::MouseButtonRelease, drag.steps.back().x() + border, drag.steps.back().y() + border,
             Qt::LeftButton, Qt::NoButton);
    }
}

TEST_F(CropEditorWidget, DoubleClickStartsNoDrag)
{
    send(*editor, QEvent::MouseButtonDblClick, 302, 302, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(editor->core().buttonHeld());
    send(*editor, QEvent::MouseButtonPress, 302, 302, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(editor->core().buttonHeld());
}

TEST_F(CropEditorWidget, PresentsTheComposedPixelsOpaque)
{
    const QImage shown = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const CustomBitmap& screen = editor->core().virtualScreen();
    ASSERT_EQ(shown.width(), screen.width());
    ASSERT_EQ(shown.height(), screen.height());
    for (int y = 0; y < shown.height(); y += 3)
        for (int x = 0; x < shown.width(); x += 3) {
            const Pixel p = screen.getPixel(x, y);
            ASSERT_EQ(shown.pixel(x, y), qRgb(p.red, p.green, p.blue)) << x << ',' << y;
        }
}

// The frame's keys reach the core; a drag step, a key and a turn each tell the window.
TEST_F(CropEditorWidget, KeysWorkTheFrameAndEveryChangeIsSignalled)
{
    EXPECT_EQ(editor->focusPolicy(), Qt::ClickFocus);
    editor->setKeepAspectRatio(false);
    int signals_ = 0;
    QObject::connect(editor.get(), &CropEditor::cropChanged, [&] { ++signals_; });
    const auto key = [&](int code, Qt::KeyboardModifiers modifiers) {
        QKeyEvent e(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(editor.get(), &e);
        return e.isAccepted();
    };
    EXPECT_TRUE(key(Qt::Key_Right, Qt::NoModifier));
    EXPECT_EQ(editor->core().cropArea(), (Rect{101, 50, 201, 183}));
    EXPECT_TRUE(key(Qt::Key_Up, Qt::ShiftModifier));
    EXPECT_EQ(editor->core().cropArea(), (Rect{101, 40, 201, 173}));
    EXPECT_TRUE(key(Qt::Key_Left, Qt::AltModifier));
    EXPECT_EQ(editor->core().cropArea(), (Rect{101, 40, 200, 173}));
    EXPECT_TRUE(key(Qt::Key_Down, Qt::AltModifier | Qt::KeypadModifier));
    EXPECT_EQ(editor->core().cropArea(), (Rect{101, 40, 200, 174}));
    EXPECT_EQ(signals_, 4);
    // Keys that are not the frame's go on to the parent.
    EXPECT_FALSE(key(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_A, Qt::NoModifier));
    EXPECT_EQ(editor->core().cropArea(), (Rect{101, 40, 200, 174}));
    EXPECT_EQ(signals_, 4);

    send(*editor, QEvent::MouseMove, 152, 102);
    send(*editor, QEvent::MouseButtonPress, 152, 102, Qt::LeftButton, Qt::LeftButton);
    send(*editor, QEvent::MouseMove, 160, 110, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(signals_, 5);
    // No key works the frame while the button is held.
    EXPECT_FALSE(key(Qt::Key_Right, Qt::NoModifier));
    send(*editor, QEvent::MouseButtonRelease, 160, 110, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(signals_, 6);
    editor->rotateLeft();
    EXPECT_EQ(signals_, 7);
}

TEST(CropEditorPresent, RowsUprightAndAlphaIgnored)
{
    application();
    ScreenBitmap b(3, 2);
    b.setPixel(0, 0, Pixel{10, 20, 30, 0}); // fully transparent: shown as its colour
    b.setPixel(1, 0, Pixel{1, 2, 3, 128});
    b.setPixel(2, 0, Pixel{4, 5, 6, 255});
    b.setPixel(0, 1, Pixel{7, 8, 9, 255});
    b.setPixel(1, 1, Pixel{11, 12, 13, 1});
    b.setPixel(2, 1, Pixel{14, 15, 16, 255});
    // The first pixel of the block is the bottom-left one.
    EXPECT_EQ(b.pixels()[0], (Pixel{7, 8, 9, 255}));
    for (const bool single : {false, true}) {
        QImage target(4, 3, QImage::Format_RGB32);
        target.fill(qRgb(255, 0, 255));
        {
            QPainter painter(&target);
            single ? presentBitmapFlipped(painter, b) : presentBitmap(painter, b);
        }
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const Pixel p = b.getPixel(x, y);
                EXPECT_EQ(target.pixel(x, y), qRgb(p.red, p.green, p.blue)) << single << ' ' << x << ',' << y;
            }
        EXPECT_EQ(target.pixel(3, 2), qRgb(255, 0, 255)); // nothing beyond the bitmap
    }
    // A paint of part of the control draws the rows it covers only.
    QImage target(3, 2, QImage::Format_RGB32);
    target.fill(qRgb(255, 0, 255));
    {
        QPainter painter(&target);
        presentBitmap(painter, b, QRect(0, 1, 3, 1));
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 0, 255));
    EXPECT_EQ(target.pixel(2, 1), qRgb(16, 15, 14));
}

TEST(CropEditorPalette, BevelsTakeThePaletteColours)
{
    application();
    CropEditor editor;
    QPalette p = editor.palette();
    p.setColor(QPalette::Shadow, QColor(1, 2, 3));
    p.setColor(QPalette::Light, QColor(250, 240, 230));
    p.setColor(QPalette::Dark, QColor(100, 110, 120));
    p.setColor(QPalette::Midlight, QColor(200, 190, 180));
    editor.setPalette(p);
    const SystemColors c = editor.systemColors();
    EXPECT_EQ(c.cl3DDkShadow, 0x00030201u);
    EXPECT_EQ(c.clBtnHighlight, 0x00E6F0FAu);
    EXPECT_EQ(c.clBtnShadow, 0x00786E64u);
    EXPECT_EQ(c.cl3DLight, 0x00B4BEC8u);
    editor.show();
    editor.resize(300, 200); // the background is rebuilt on a resize
    QApplication::processEvents();
    const CustomBitmap& s = editor.core().virtualScreen();
    EXPECT_EQ(s.getPixel(0, 0), (Pixel{3, 2, 1, 255}));
    EXPECT_EQ(s.getPixel(1, 1), (Pixel{120, 110, 100, 255}));
    EXPECT_EQ(s.getPixel(299, 199), (Pixel{230, 240, 250, 255}));
    EXPECT_EQ(s.getPixel(298, 198), (Pixel{180, 190, 200, 255}));
}

TEST(CropEditorProperties, SetByNameInStoredOrder)
{
    application();
    CropEditor editor;
    EXPECT_EQ(editor.property("anchorSize").toInt(), 11);
    EXPECT_TRUE(editor.property("empty").toBool());
    // A form stores 11 (accepted because unchanged), then the rest.
    EXPECT_TRUE(editor.setProperty("anchorSize", 11));
    EXPECT_TRUE(editor.setProperty("aspectRatio", QStringLiteral("16:9")));
    EXPECT_TRUE(editor.setProperty("keepAspectRatio", false));
    EXPECT_TRUE(editor.setProperty("minHeight", 1000));
    EXPECT_TRUE(editor.setProperty("borderSize", 5));
    EXPECT_EQ(editor.core().aspectRatio(), "16:9");
    EXPECT_FALSE(editor.core().keepAspectRatio());
    EXPECT_EQ(editor.minHeight(), 236);
    EXPECT_EQ(editor.minWidth(), 160);
    EXPECT_EQ(editor.borderSize(), 5);
    EXPECT_FALSE(editor.setProperty("empty", false)); // read-only
    EXPECT_THROW(editor.setAnchorSize(4), InvalidArgument);
    EXPECT_THROW(editor.setAspectRatio(QStringLiteral("16x9")), InvalidArgument);
    EXPECT_THROW(editor.setBorderSize(300), RangeError);
    EXPECT_EQ(editor.aspectRatioFromPicture(ScreenBitmap(1920, 1080)), QStringLiteral("16:9"));
}

// ---- The loupe: where it stands while the mouse or the keys work the frame, and that it
// is painted over the composition without changing it.

void sendAt(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    send(w, type, at.x(), at.y(), button, buttons);
}

void key(QWidget& w, Qt::Key k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
}

// Lets the event loop run until `done` holds or `milliseconds` have passed.
template <class Done> bool waitFor(Done done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QRgb rgb(Pixel p)
{
    return qRgb(p.red, p.green, p.blue);
}

QImage asImage(const CustomBitmap& b)
{
    QImage image(b.width(), b.height(), QImage::Format_RGB32);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            image.setPixel(x, y, rgb(b.getPixel(x, y)));
    return image;
}

// Every pixel of `shown` outside `except` is the composition's.
bool showsTheComposition(const QImage& shown, const CustomBitmap& screen, const QRect& except)
{
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (!except.contains(x, y) && shown.pixel(x, y) != rgb(screen.getPixel(x, y)))
                return false;
    return true;
}

enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

struct DragCase {
    const char* name;
    QPoint from; // control coordinates; the frame is display (100, 50)-(200, 183)
    QPoint to;
    Corner corner; // where the loupe stands: away from `to`
};

class CropEditorLoupe : public testing::Test {
  protected:
    void SetUp() override
    {
        application();
        editor = std::make_unique<CropEditor>();
        editor->resize(446, 458);
        editor->show();
        QApplication::processEvents();
        // A picture whose pixels tell their place, displayed 442 x 331.
        ScreenBitmap picture(800, 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                picture.setPixel(x, y,
                                 Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                       static_cast<std::uint8_t>(x / 4 + y / 4), 255});
        editor->setBitmap(picture);
        editor->core().setCropArea(Rect{100, 50, 200, 183});
        editor->core().composeVirtualScreen();
    }
    void TearDown() override { editor.reset(); }

    QImage shown() const { return editor->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The loupe's pixels as the core renders them stand in the loupe's place.
    void expectTheCoresLoupe(const QImage& image) const
    {
        ScreenBitmap loupe;
        editor->core().renderLoupe(loupe, CropEditor::loupeDeviceSize);
        const QRect place = editor->loupeRect();
        ASSERT_EQ(place.size(), QSize(CropEditor::loupeDeviceSize, CropEditor::loupeDeviceSize));
        for (int y = 0; y < place.height(); y += 5)
            for (int x = 0; x < place.width(); x += 5)
                ASSERT_EQ(image.pixel(place.x() + x, place.y() + y), rgb(loupe.getPixel(x, y))) << x << ", " << y;
    }

    std::unique_ptr<CropEditor> editor;
};

class CropEditorLoupeDrag : public CropEditorLoupe, public testing::WithParamInterface<DragCase> {};

TEST_P(CropEditorLoupeDrag, ShownWhileTheMouseWorksTheFrame)
{
    const DragCase& c = GetParam();
    EXPECT_TRUE(editor->loupeRect().isEmpty());
    sendAt(*editor, QEvent::MouseMove, c.from, Qt::NoButton, Qt::NoButton);
    sendAt(*editor, QEvent::MouseButtonPress, c.from, Qt::LeftButton, Qt::LeftButton);
    sendAt(*editor, QEvent::MouseMove, c.to, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(editor->core().buttonHeld());
    ASSERT_FALSE(editor->loupeRect().isEmpty());
    const QRect place = editor->loupeRect();
    // In the corner asked for, inside the editor's bevel, and clear of the pointer.
    const bool left = place.left() < editor->width() / 2, top = place.top() < editor->height() / 2;
    EXPECT_EQ(left, c.corner == Corner::topLeft || c.corner == Corner::bottomLeft);
    EXPECT_EQ(top, c.corner == Corner::topLeft || c.corner == Corner::topRight);
    EXPECT_TRUE(QRect(2, 2, 442, 454).contains(place));
    EXPECT_FALSE(place.contains(c.to));
    const QRect caption = editor->loupeCaptionRect();
    EXPECT_FALSE(caption.isEmpty());
    EXPECT_FALSE(caption.intersects(place));
    EXPECT_TRUE(QRect(0, 0, 446, 458).contains(caption));
    EXPECT_EQ(caption.top() > place.top(), top); // under a loupe at the top, above one at the bottom

    // Over the composition, which stays as it is.
    const QImage composed = asImage(editor->core().screen());
    const QImage image = shown();
    expectTheCoresLoupe(image);
    EXPECT_TRUE(showsTheComposition(image, editor->core().screen(), place.adjusted(-1, -1, 1, 1).united(caption)));
    EXPECT_EQ(asImage(editor->core().screen()), composed);

    sendAt(*editor, QEvent::MouseButtonRelease, c.to, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(editor->loupeRect().isEmpty());
    EXPECT_TRUE(showsTheComposition(shown(), editor->core().screen(), QRect()));
}

INSTANTIATE_TEST_SUITE_P(
    Drags, CropEditorLoupeDrag,
    testing::Values(DragCase{"southEastAnchorToBottomRight", {202, 185}, {400, 300}, Corner::topLeft},
                    DragCase{"northWestAnchorToTopLeft", {102, 52}, {30, 30}, Corner::bottomRight},
                    DragCase{"newFrameToTopRight", {300, 60}, {420, 40}, Corner::bottomLeft},
                    DragCase{"moveToBottomLeft", {150, 110}, {60, 300}, Corner::topRight},
                    DragCase{"eastSideToTheLeft", {202, 118}, {40, 118}, Corner::bottomRight}),
    [](const testing::TestParamInfo<DragCase>& c) { return std::string(c.param.name); });

// After a frame key the loupe stays until the keys rest; the rest also ends the key
// series, so that keys pressed after it are another step of the history.
TEST_F(CropEditorLoupe, KeysShowItUntilTheyRest)
{
    key(*editor, Qt::Key_Right);
    key(*editor, Qt::Key_Right);
    ASSERT_FALSE(editor->loupeRect().isEmpty());
    EXPECT_TRUE(editor->core().loupeView().active);
    expectTheCoresLoupe(shown());
    // The keys move the frame's top-left corner, at display (102, 50): the loupe keeps away.
    EXPECT_GT(editor->loupeRect().left(), editor->width() / 2);
    EXPECT_GT(editor->loupeRect().top(), editor->height() / 2);

    EXPECT_TRUE(waitFor([&] { return editor->loupeRect().isEmpty(); }, 5 * CropEditor::loupeRestMilliseconds));
    EXPECT_FALSE(editor->core().loupeView().active);
    EXPECT_TRUE(showsTheComposition(shown(), editor->core().screen(), QRect()));

    key(*editor, Qt::Key_Down);
    EXPECT_EQ(editor->core().cropArea(), (Rect{102, 51, 202, 184}));
    editor->core().undo();
    EXPECT_EQ(editor->core().cropArea(), (Rect{102, 50, 202, 183}));
    editor->core().undo();
    EXPECT_EQ(editor->core().cropArea(), (Rect{100, 50, 200, 183}));
    EXPECT_FALSE(editor->core().canUndo());
}

// A press of the mouse ends the keys' series at once: the loupe follows the mouse from then.
TEST_F(CropEditorLoupe, APressEndsTheKeysSeries)
{
    key(*editor, Qt::Key_Left);
    ASSERT_FALSE(editor->loupeRect().isEmpty());
    sendAt(*editor, QEvent::MouseMove, QPoint(400, 400), Qt::NoButton, Qt::NoButton);
    sendAt(*editor, QEvent::MouseButtonPress, QPoint(400, 400), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(editor->loupeRect().isEmpty());
    EXPECT_FALSE(editor->core().loupeView().active);
    sendAt(*editor, QEvent::MouseButtonRelease, QPoint(400, 400), Qt::LeftButton, Qt::NoButton);
}

} // namespace
} // namespace ramkor
