// SPDX-License-Identifier: GPL-3.0-or-later
// The loupe as the widget shows it, under Qt's offscreen platform: in the editor's corner
// farthest from the pointer while the mouse works the frame, for a moment after the frame
// keys, painted over the composition without changing it.
#include "editor/widget/crop_editor.h"

#include "raster/core/bitmap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace ramkor {
namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "crop_editor_loupe_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

void send(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), QPointF(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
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
    send(*editor, QEvent::MouseMove, c.from, Qt::NoButton, Qt::NoButton);
    send(*editor, QEvent::MouseButtonPress, c.from, Qt::LeftButton, Qt::LeftButton);
    send(*editor, QEvent::MouseMove, c.to, Qt::NoButton, Qt::LeftButton);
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

    send(*editor, QEvent::MouseButtonRelease, c.to, Qt::LeftButton, Qt::NoButton);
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
    [](const testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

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
    send(*editor, QEvent::MouseMove, QPoint(400, 400), Qt::NoButton, Qt::NoButton);
    send(*editor, QEvent::MouseButtonPress, QPoint(400, 400), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(editor->loupeRect().isEmpty());
    EXPECT_FALSE(editor->core().loupeView().active);
    send(*editor, QEvent::MouseButtonRelease, QPoint(400, 400), Qt::LeftButton, Qt::NoButton);
}

} // namespace
} // namespace ramkor
