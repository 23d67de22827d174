// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo: one entry per drag, key series, typed value, ratio or lock change and
// quarter turn; undoing all of it gives back the first state exactly, pixels included.
#include "support/editor_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ramkor {
namespace {

using test::mainHeight;
using test::mainWidth;

// Counts historyChanged calls, so tests can check that the host hears of history changes.
class HistoryHost : public test::RecordingHost {
  public:
    void historyChanged() override { ++changes; }
    int changes = 0;
};

struct HistoryEditor {
    HistoryEditor()
    {
        // The resize comes before the picture so that it is fitted to the main size.
        core.resize(mainWidth, mainHeight);
        core.setKeepAspectRatio(false);
        const auto p = test::makePicture(800, 600); // displayed 442 x 331
        core.setBitmap(*p);
        // From here turnedSinceSaved counts turns against an unturned saved picture, and the
        // history starts empty.
        core.markSaved();
    }
    HistoryHost host;
    // Declared after host, so host is built first when core receives its address.
    CropEditorCore core{&host};
};

// Everything the state line shows, the part Save cropped writes and the picture's pixels.
struct Snapshot {
    // Takes every value that undo and redo must restore. The picture is held through clone() so
    // that later turns of the editor can be compared with it block by block.
    explicit Snapshot(const CropEditorCore& c)
        : crop(c.cropArea()), anchor(c.anchorSelected()), cursor(c.cursor()), held(c.buttonHeld()),
          ratio(c.aspectRatio()), lock(c.keepAspectRatio()), minWidth(c.minWidth()), minHeight(c.minHeight()),
          display(c.displayRect()), typed(c.typedPart()), part(c.cropRect()), picture(c.bitmap().clone())
    {
    }
    void expectIn(const CropEditorCore& c) const
    {
        EXPECT_EQ(c.cropArea(), crop);
        EXPECT_EQ(c.anchorSelected(), anchor);
        EXPECT_EQ(c.cursor(), cursor);
        EXPECT_EQ(c.buttonHeld(), held);
        EXPECT_EQ(c.aspectRatio(), ratio);
        EXPECT_EQ(c.keepAspectRatio(), lock);
        EXPECT_EQ(c.minWidth(), minWidth);
        EXPECT_EQ(c.minHeight(), minHeight);
        EXPECT_EQ(c.displayRect(), display);
        EXPECT_EQ(c.typedPart(), typed);
        EXPECT_EQ(c.cropRect(), part);
        EXPECT_TRUE(test::sameBlock(c.bitmap(), *picture));
    }
    Rect crop;
    Direction anchor;
    Cursor cursor;
    bool held;
    std::string ratio;
    bool lock;
    std::int32_t minWidth, minHeight;
    Rect display;
    std::optional<Rect> typed;
    Rect part;
    std::shared_ptr<CustomBitmap> picture;
};

// The hover before the press sets the anchor selection the press acts on. The midpoint and final
// moves make it a real drag, which the steps below record as one entry.
void drag(CropEditorCore& c, Point from, Point to)
{
    c.mouseMove(0, from.x, from.y);
    c.mouseDown(mbLeft, ssLeft, from.x, from.y);
    c.mouseMove(ssLeft, (from.x + to.x) / 2, (from.y + to.y) / 2);
    c.mouseMove(ssLeft, to.x, to.y);
    c.mouseUp(mbLeft, 0, to.x, to.y);
}

TEST(History, UndoingEverythingGivesBackEachStateAndRedoingGoesForward)
{
    HistoryEditor e;
    CropEditorCore& c = e.core;
    // The host's own setting, which is not recorded, so states[0] is the state before any entry.
    c.setCropArea(Rect{100, 50, 200, 183});
    std::vector<Snapshot> states{Snapshot(c)};
    const std::vector<std::function<void()>> steps{
        [&] {
            drag(c, {300, 300}, {100, 80});
        }, // a new frame drawn up and left
        [&] {
            drag(c, {150, 150}, {200, 190});
        }, // moved
        [&] {
            c.keyDown(FrameKey::right, 0); // one series of three keys
            c.keyDown(FrameKey::down, ssShift);
            c.keyDown(FrameKey::right, ssAlt);
        },
        [&] { c.typePartField(PartField::x, 100); },
        [&] { c.typePartField(PartField::width, 333); },
        [&] { c.rotateRight(); },
        [&] {
            c.beginGroup(); // a preset: the lock and the ratio in one step
            c.setKeepAspectRatio(true);
            c.setAspectRatio("16:9");
            c.endGroup();
        },
        [&] { c.rotateLeft(); },
        [&] { c.rotateLeft(); },
        [&] {
            c.setTypedPart(Rect{10, 20, 330, 200});
        },
        [&] { c.keyDown(FrameKey::down, ssAlt); },
        [&] { c.setKeepAspectRatio(false); },
        [&] {
            drag(c, {10, 10}, {400, 300});
        },
    };
    for (const auto& step : steps) {
        // Ends any key series, so a key step cannot merge into the entry of the step before it.
        c.endKeySeries();
        step();
        states.emplace_back(c);
    }
    // Walks back from the last state. Each undo must restore exactly the snapshot taken before
    // that step.
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        SCOPED_TRACE("undo to state " + std::to_string(i - 1));
        ASSERT_TRUE(c.canUndo());
        c.undo();
        states[i - 1].expectIn(c);
    }
    EXPECT_FALSE(c.canUndo());
    // Undoing every turn returns the picture to its saved orientation.
    EXPECT_FALSE(c.turnedSinceSaved());
    for (std::size_t i = 1; i < states.size(); ++i) {
        SCOPED_TRACE("redo to state " + std::to_string(i));
        ASSERT_TRUE(c.canRedo());
        c.redo();
        states[i].expectIn(c);
    }
    EXPECT_FALSE(c.canRedo());
    EXPECT_TRUE(c.turnedSinceSaved()); // one turn left of the saved picture
}

TEST(History, KeysMakeOneEntryUntilTheSeriesEndsOrSomethingElseIsRecorded)
{
    HistoryEditor e;
    CropEditorCore& c = e.core;
    c.setCropArea(Rect{100, 50, 200, 183});
    const Rect start = c.cropArea();
    // The first three keys form one entry. After endKeySeries, the two Shift keys form a second
    // entry.
    c.keyDown(FrameKey::right, 0);
    c.keyDown(FrameKey::right, 0);
    c.keyDown(FrameKey::down, 0);
    const Rect afterFirst = c.cropArea();
    c.endKeySeries();
    c.keyDown(FrameKey::left, ssShift);
    c.keyDown(FrameKey::left, ssShift);
    const Rect afterSecond = c.cropArea();
    // The ratio change is a third entry, and the Alt key after it is a fourth, so four undos empty
    // the history.
    c.setAspectRatio("2:3"); // recorded: the next key starts another entry
    const Rect afterRatio = c.cropArea();
    c.keyDown(FrameKey::left, ssAlt);
    ASSERT_NE(c.cropArea(), afterRatio);
    c.undo();
    EXPECT_EQ(c.cropArea(), afterRatio);
    EXPECT_EQ(c.aspectRatio(), "2:3");
    c.undo();
    EXPECT_EQ(c.cropArea(), afterSecond);
    // Undoing the ratio entry restores 3:4, the ratio before any change.
    EXPECT_EQ(c.aspectRatio(), "3:4");
    c.undo();
    EXPECT_EQ(c.cropArea(), afterFirst);
    c.undo();
    EXPECT_EQ(c.cropArea(), start);
    EXPECT_FALSE(c.canUndo());
}

TEST(History, NothingIsRecordedWhereNothingChanged)
{
    HistoryEditor e;
    CropEditorCore& c = e.core;
    c.setCropArea(Rect{100, 50, 200, 183});
    c.setAspectRatio("3:4");     // the same ratio
    c.setKeepAspectRatio(false); // the same lock
    c.mouseMove(0, 150, 100);    // hovering
    c.mouseDown(mbLeft, ssLeft, 150, 100);
    c.mouseUp(mbLeft, 0, 150, 100);    // a click
    c.keyDown(FrameKey::left, ssCtrl); // refused
    c.setCropArea(Rect{0, 0, 10, 10}); // the host's own setting, not an edit
    c.setCropArea(Rect{100, 50, 200, 183});
    c.beginGroup();
    c.endGroup();
    EXPECT_FALSE(c.canUndo());
    // Keys against the display's edge change nothing either.
    c.setCropArea(Rect{0, 0, 100, 100});
    c.keyDown(FrameKey::left, 0);
    c.keyDown(FrameKey::up, ssShift);
    EXPECT_FALSE(c.canUndo());
}

TEST(History, ANewChangeDropsRedoAndANewPictureClearsAll)
{
    HistoryEditor e;
    CropEditorCore& c = e.core;
    // The undo leaves 2:1 to redo, and the new 5:4 change drops it.
    c.setAspectRatio("1:1");
    c.setAspectRatio("2:1");
    c.undo();
    EXPECT_TRUE(c.canRedo());
    c.setAspectRatio("5:4");
    EXPECT_FALSE(c.canRedo());
    c.undo();
    EXPECT_EQ(c.aspectRatio(), "1:1");
    // A turn is pending when the new picture arrives. Setting the picture must clear it from undo,
    // redo and turnedSinceSaved, and must notify the host.
    c.rotateRight();
    const int before = e.host.changes;
    const auto p = test::makePicture(64, 48);
    c.setBitmap(*p);
    EXPECT_FALSE(c.canUndo());
    EXPECT_FALSE(c.canRedo());
    EXPECT_FALSE(c.turnedSinceSaved());
    EXPECT_GT(e.host.changes, before);
    // Undo and redo do nothing while a button is held; then the host hears again.
    c.setAspectRatio("3:2");
    c.mouseMove(0, 30, 30);
    c.mouseDown(mbLeft, ssLeft, 30, 30);
    // While the button is held nothing can be undone, and undo leaves 3:2 in place. Releasing
    // makes the entry undoable again and notifies the host.
    EXPECT_FALSE(c.canUndo());
    c.undo();
    EXPECT_EQ(c.aspectRatio(), "3:2");
    const int held = e.host.changes;
    c.mouseUp(mbLeft, 0, 30, 30);
    EXPECT_GT(e.host.changes, held);
    EXPECT_TRUE(c.canUndo());
}

TEST(History, TurnsSinceSavedCountWholeCircles)
{
    HistoryEditor e;
    CropEditorCore& c = e.core;
    EXPECT_FALSE(c.turnedSinceSaved());
    c.rotateRight();
    EXPECT_TRUE(c.turnedSinceSaved());
    c.rotateLeft();
    EXPECT_FALSE(c.turnedSinceSaved());
    // Four right turns make a whole circle, so the picture is back to its saved orientation.
    for (int i = 0; i < 4; ++i)
        c.rotateRight();
    EXPECT_FALSE(c.turnedSinceSaved());
    c.rotateRight();
    // The picture is saved one turn right. Undoing that turn makes it differ from the saved
    // picture, and redoing the turn makes it match again.
    c.markSaved(); // saved turned
    c.undo();
    EXPECT_TRUE(c.turnedSinceSaved());
    c.redo();
    EXPECT_FALSE(c.turnedSinceSaved());
}

} // namespace
} // namespace ramkor
