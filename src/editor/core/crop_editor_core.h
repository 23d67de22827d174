// SPDX-License-Identifier: GPL-3.0-or-later
// The crop-frame editor without any windowing: it holds the picture, fits it into its
// area, keeps the crop frame in display coordinates, answers the mouse and composes the
// virtual screen its host shows. Nothing here includes Qt.
#pragma once

#include "editor/core/composition_cache.h"
#include "editor/core/editor_host.h"
#include "editor/core/frame_ratio.h"
#include "raster/core/bitmap.h"
#include "raster/core/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ramkor {

// A set of compass directions: which anchor, or 15 for the whole frame.
using Direction = std::uint32_t;
inline constexpr Direction dirNorth = 1;
inline constexpr Direction dirSouth = 2;
inline constexpr Direction dirWest = 4;
inline constexpr Direction dirEast = 8;
inline constexpr Direction dirNone = 0;
inline constexpr Direction dirAll = dirNorth | dirSouth | dirWest | dirEast;

struct SizeLimits {
    std::int32_t minWidth = 0;
    std::int32_t maxWidth = 0;
    std::int32_t minHeight = 0;
    std::int32_t maxHeight = 0;

    friend constexpr bool operator==(const SizeLimits&, const SizeLimits&) = default;
};

// The part of the held picture that the frame marks, in picture pixels: the columns
// [rect.left, rect.right) and the rows [rect.top, rect.bottom). When there is no part,
// `error` holds the message that says why (and `rect` is empty).
struct CropPart {
    Rect rect;
    const char* error = nullptr;
    // Save cropped will move the JPEG source's blocks instead of encoding them again.
    bool lossless = false;

    bool valid() const { return error == nullptr; }
    friend constexpr bool operator==(const CropPart&, const CropPart&) = default;
};

// The keys that work the frame.
enum class FrameKey { left, right, up, down };

// One number of a typed part (the window's fields X, Y, Ширина, Висота).
enum class PartField { x, y, width, height };

// What the loupe shows: the picture around `point` (picture pixels; an edge between two
// pixels where it lies on one of the part's edges) at `zoom` screen pixels per picture
// pixel, with the part's edges drawn. Inactive while nothing is dragged or keyed.
struct LoupeView {
    bool active = false;
    Point point;
    std::int32_t zoom = 2;
    Direction edges = dirNone; // which of the part's edges pass the point
    Rect part;                 // the part in picture pixels

    friend constexpr bool operator==(const LoupeView&, const LoupeView&) = default;
};

struct DeviceScreen; // the composition at device resolution (crop_editor_device.h)

class CropEditorCore {
  public:
    // The control's size right after construction.
    static constexpr std::int32_t defaultWidth = 320;
    static constexpr std::int32_t defaultHeight = 240;

    // The host may be null (nothing is shown then); it must outlive the core.
    explicit CropEditorCore(EditorHost* host = nullptr);
    ~CropEditorCore();
    CropEditorCore(const CropEditorCore&) = delete;
    CropEditorCore& operator=(const CropEditorCore&) = delete;

    // Properties.
    std::uint8_t anchorSize() const;
    void setAnchorSize(std::uint8_t value);
    // For hosts whose numbers are wider than a byte (a form's int property, a script):
    // a value beyond 0..255 is refused with the range message naming that value.
    void setAnchorSizeFrom(std::int64_t value);
    std::uint8_t borderSize() const { return m_borderSize; }
    void setBorderSize(std::uint8_t value);
    void setBorderSizeFrom(std::int64_t value);
    const std::string& aspectRatio() const { return m_aspect.text(); }
    void setAspectRatio(const std::string& value);
    // The ratio as a value: its text, its numbers and the same reduced.
    const AspectRatio& aspect() const { return m_aspect; }
    bool keepAspectRatio() const { return m_keepAspectRatio; }
    void setKeepAspectRatio(bool value);
    std::int32_t minHeight() const { return m_minHeight; }
    void setMinHeight(std::int32_t value);
    std::int32_t minWidth() const { return m_minWidth; }
    void setMinWidth(std::int32_t value);
    // The held object itself.
    CustomBitmap& bitmap() { return *m_bitmap; }
    const CustomBitmap& bitmap() const { return *m_bitmap; }
    void setBitmap(const CustomBitmap& value);
    // The same for a picture the caller has no further use for: its pixels move into the
    // editor's new bitmap instead of being copied, and `value` is left without pixels.
    void setBitmap(std::unique_ptr<CustomBitmap> value);
    // The same with the picture's display copy made beforehand (read ahead): it is used when
    // it has the fitted size, else the picture is shrunk anew.
    void setBitmap(std::unique_ptr<CustomBitmap> value, std::unique_ptr<CustomBitmap> displayCopy);
    // Holds the picture that `read` puts into the bitmap it is given (a picture file's
    // reader: see editor/files), as setBitmap(unique_ptr) holds it. A failed or stopped
    // reading leaves the editor as it was. While a large picture is decoded, its display
    // copy is shrunk on another core.
    void openPicture(const std::function<void(CustomBitmap&)>& read);
    bool empty() const;

    // Picture operations.
    void rotateLeft();
    void rotateRight();
    std::string aspectRatioFromPicture(const CustomBitmap& picture) const;
    static std::int32_t computeGCD(std::int32_t a, std::int32_t b) { return greatestCommonDivisor(a, b); }

    // Platform notifications, in control coordinates.
    void resize(std::int32_t width, std::int32_t height);
    void mouseDown(MouseButton button, ShiftState shift, std::int32_t x, std::int32_t y);
    void mouseMove(ShiftState shift, std::int32_t x, std::int32_t y);
    void mouseUp(MouseButton button, ShiftState shift, std::int32_t x, std::int32_t y);

    // The keyboard, while the host has the focus: an arrow moves the whole frame by one
    // display pixel (ten with Shift), Alt+arrow drags the east (Left, Right) or south (Up,
    // Down) anchor by one. Returns whether the key worked the frame: not without a picture,
    // while a mouse button is held, or with other modifiers.
    bool keyDown(FrameKey key, ShiftState shift);

    // The part of the picture that the frame marks (the frame as shown, also in the middle
    // of a move). Computes integers only: no allocation, no resampling.
    CropPart cropPart() const;
    // The same for any frame, display and picture sizes and lock (the rule; see the .cpp).
    static CropPart mapCropPart(Rect frame, std::int32_t displayWidth, std::int32_t displayHeight,
                                std::int32_t pictureWidth, std::int32_t pictureHeight, bool keepAspectRatio,
                                AspectPair ratio);
    // While on, the part of a picture with a JPEG source starts on its block grid, so that
    // Save cropped writes it without loss (lossless_part.h). Off as constructed.
    bool losslessCrop() const { return m_losslessCrop; }
    void setLosslessCrop(bool value);
    // The typed part: held in picture pixels and used verbatim by cropPart() (and so by the
    // label, crop-rect and Save cropped) until the frame is changed by the mouse or the
    // keys, the ratio or the lock changes, or a new picture comes; a quarter turn turns it
    // with the picture. The frame shows it at the nearest display rectangle.
    std::optional<Rect> typedPart() const { return m_typedPart; }
    // Holds `part` kept inside the picture and at least 1 x 1: its corner moved inside
    // first, then its size cut at the picture's edges (under the lock: whole ratio blocks,
    // k·AX x k·AY, the largest that fits in `part` and there). Returns the part held.
    // Nothing happens without a picture (an empty rectangle comes back).
    Rect setTypedPart(Rect part);
    // One number of the part typed, the others as the part stands, kept by the same rule:
    // a typed position stays where it fits and the size gives way; under the lock the width
    // sets the height and the other way round (the nearest whole number of blocks, at least
    // one). Returns the part held.
    Rect typePartField(PartField field, std::int32_t value);
    // What one step of the field's arrows adds: 1, or one ratio block for a size under
    // the lock.
    std::int32_t partFieldStep(PartField field) const;

    // Undo and redo of the frame, the ratio, the lock, the typed part and the quarter turns:
    // one entry per completed drag, per series of frame keys, per typed value, per ratio or
    // lock change and per turn. A new picture clears the history.
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    // The frame keys pressed so far make one entry; the next key starts another. The host
    // calls it when the keys have rested for a while; it also ends the loupe after keys.
    void endKeySeries();
    // Everything recorded between these (nested) makes one entry: a window command that
    // sets the lock and the ratio in one go.
    void beginGroup();
    void endGroup();
    // The state the file on disk holds: after opening or saving.
    void markSaved();
    // The quarter turns made since markSaved() do not add up to whole circles.
    bool turnedSinceSaved() const;

    // The loupe while a frame is drawn, dragged or moved by the mouse, and after a frame key
    // until endKeySeries(): the corner being drawn or dragged, the middle of a dragged side,
    // or the top-left corner for a move; zoom 2, or 1 when the display copy is enlarged.
    LoupeView loupeView() const;
    // The loupe's picture: `target` becomes size x size, the full picture around the point
    // at the zoom (outside the picture the checkerboard), the part's edges drawn as
    // one-pixel lines in the inverted colour. Reads only the picture pixels it shows; an
    // inactive loupe leaves the checkerboard.
    void renderLoupe(CustomBitmap& target, std::int32_t size) const;

    // The part, or the error (an Error) that says why there is none.
    Rect cropRect() const;
    // The part's pixels copied from the held picture, exactly.
    std::unique_ptr<CustomBitmap> croppedBitmap() const;

    // Fitting and coordinates.
    Rect computeWorkArea() const;
    Rect computeDisplayRect(const CustomBitmap& bitmap) const;
    // The same for a picture of this size.
    Rect computeDisplayRect(std::int32_t width, std::int32_t height) const;
    // The same fit of a width x height picture into a work area, for work off this thread.
    static Rect fitDisplayRect(Rect workArea, std::int64_t width, std::int64_t height);
    void initSizeLimits();
    void carryCropArea(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t oldWidth,
                       std::int32_t oldHeight, std::int32_t newWidth, std::int32_t newHeight);

    // Frame geometry.
    static Direction directionBetween(Point a, Point b);
    bool isNearAnchor(Point mouse, Point anchor) const;
    Rect constrainFrame(Rect frame, Direction direction, Rect bounds) const;
    // The same with the anchor given instead of the selected one.
    Rect constrainFrame(Rect frame, Direction direction, Rect bounds, Direction anchor) const;
    Rect enforceMinimumSize(Rect frame, Direction direction, Rect bounds) const;
    void makeDefaultFrame();

    // Rendering.
    void buildBackground();
    static void drawCheckerboard(CustomBitmap& bitmap, Rect r);
    // Rebuilds the virtual screen, touching only what changed since the last composition.
    void composeVirtualScreen();
    // The same result built step by step over the whole screen; the fast one is checked
    // against it.
    void composeVirtualScreenPlain();

    // The screen's device pixels per logical pixel (its scale: 2 at 200 %). Above 1 the
    // display copy is made at device size from the full picture and the editor is composed
    // at device resolution; the frame, the mouse and every size stay logical. A change
    // makes the display copy anew. Refused outside 1..maxDevicePixelRatio.
    static constexpr double maxDevicePixelRatio = 8;
    double devicePixelRatio() const { return m_devicePixelRatio; }
    void setDevicePixelRatio(double value);
    // The device pixel where logical edge x (from an origin on a device pixel) falls:
    // ceil(x * ratio).
    std::int32_t deviceEdge(std::int32_t x) const;
    // What the host shows, with devicePixelRatio() device pixels per logical one: the
    // virtual screen at ratio 1, its composition at device resolution otherwise.
    const CustomBitmap& screen() const;

    // State, for the host, the command line and tests.
    const CustomBitmap& virtualScreen() const { return *m_virtualScreen; }
    const CustomBitmap& background() const { return *m_background; }
    // The display copy, at device size when the device pixel ratio is above 1.
    const CustomBitmap& resampledBitmap() const { return *m_resampledBitmap; }
    // The display copy's size in logical pixels: the display bounds of the frame.
    Rect displayRect() const { return m_displayRect; }
    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    Rect cropArea() const { return m_cropArea; }
    void setCropArea(Rect r)
    {
        m_cropArea = r;
        frameChanged();
    }
    Direction anchorSelected() const { return m_anchorSelected; }
    bool buttonHeld() const { return m_buttonHeld; }
    Cursor cursor() const { return m_cursor; }
    Point dragOrigin() const { return m_dragOrigin; }
    Point mousePos() const { return m_mousePos; }
    Point moveOffset() const { return m_moveOffset; }
    std::int32_t aspectX() const { return m_aspect.x(); }
    std::int32_t aspectY() const { return m_aspect.y(); }
    std::int32_t gcd() const { return m_aspect.gcd(); }
    AspectPair ratio() const { return m_aspect.reduced(); }
    SizeLimits sizeLimits() const { return m_sizeLimits; }
    std::uint8_t anchorHalfSize() const { return m_anchorHalfSize; }

  private:
    // What an undo step puts back (crop_editor_history.cpp).
    struct EditState {
        Rect cropArea;
        std::optional<Rect> typedPart;
        AspectRatio aspect;
        bool keepAspectRatio = true;
        std::int32_t minWidth = 0;
        std::int32_t minHeight = 0;
        Direction anchorSelected = dirNone;
        Cursor cursor = crDefault;
        Rect displayRect; // the display size the frame was kept in

        friend bool operator==(const EditState&, const EditState&) = default;
    };
    struct HistoryEntry {
        EditState before;
        EditState after;
        std::int32_t turns = 0; // quarter turns clockwise made between them (negative: the other way)
    };
    enum class Recording { single, keySeries };
    // The state before a change: the pointer's anchor and cursor as the last recorded
    // change (or the picture's arrival) left them.
    EditState editState() const;
    // The state as it is, the pointer's part included: what a change ends in.
    EditState liveEditState() const;
    void restPointer();
    void restoreEditState(const EditState& state);
    // The change from `before` to the state now, with `turns` quarter turns, as one entry
    // (or added to the open group or key series). Nothing when nothing changed.
    void record(const EditState& before, std::int32_t turns = 0, Recording kind = Recording::single);
    void clearHistory();
    void historyChanged();
    // One entry undone (`back`) or redone.
    void stepHistory(bool back);
    // Turns made by undo and redo: not recorded again.
    void turnBy(std::int32_t quarterTurns);
    // The typed part clamped as setTypedPart and typePartField do (crop_editor_typed.cpp);
    // `driver`: the field typed, which keeps its value where it can.
    Rect clampPart(Rect part, std::optional<PartField> driver) const;
    void holdTypedPart(Rect part);
    // The frame at the display rectangle nearest to the typed part.
    void showTypedPart();
    // A new picture: no typed part, history or loupe of the last one.
    void forgetPicture();
    // The typed part gives way to the frame's own mapping.
    void dropTypedPart() { m_typedPart.reset(); }

    // A quarter turn of the held picture, then the display copy and the frame follow it.
    void turn(bool clockwise);
    // The display copy from the held picture; `prepared`, when given and of the fitted
    // size, is that picture already shrunk.
    void rebuildDisplayCopy(std::unique_ptr<CustomBitmap> prepared = nullptr);
    void holdPicture(std::unique_ptr<CustomBitmap> value, std::unique_ptr<CustomBitmap> prepared);
    void carryOrMakeFrame();
    void recomposeAndRepaint();
    // Where the frame with its anchors lies on the screen, and the part of it that shows
    // the picture untouched, in control coordinates; none without a frame on a picture.
    struct FrameOnScreen {
        Rect extent;
        Rect core;
    };
    std::optional<FrameOnScreen> frameOnScreen() const;
    // After a new picture or a turn, also one that failed half-way: compose, ask for a
    // paint and tell the host, so the window's part label and commands follow.
    void recomposeAndInvalidate();
    // The frame or the picture changed: the host hears of it (EditorHost::frameChanged).
    void frameChanged();
    // The steps of a drag that the mouse and the keys share (crop_editor_mouse.cpp).
    Point fixedCorner(Direction anchor) const;
    Point moveOffsetFor(std::int64_t dx, std::int64_t dy) const;
    Rect draggedFrame(Point origin, Point pointer, Direction anchor) const;
    void commitDrag();
    void setCursor(Cursor cursor);
    void invalidate();
    void repaintNow();
    Point anchorPoint(Direction anchor) const;
    // The display copy's size for a picture: the fitted one, scaled to device pixels.
    Rect deviceDisplayRect(const CustomBitmap& picture) const;
    // Composition helpers (crop_editor_compose.cpp).
    void composeFramePart(Rect part, Rect workArea);
    // The outline and anchors on a layer whose pixel (0, 0) is display point `origin`.
    void drawFrame(CustomBitmap& layer, Point origin) const;
    // The same composition at device resolution (crop_editor_device.cpp).
    void composeDeviceScreen(bool plain);
    void layOutDeviceScreen();
    void composeDeviceFramePart(Rect part);

    EditorHost* m_host;
    std::int32_t m_width = defaultWidth;
    std::int32_t m_height = defaultHeight;
    Cursor m_cursor = crDefault;

    // The editor's own fields.
    std::uint8_t m_anchorHalfSize = 5;
    Direction m_anchorSelected = dirNone;
    std::uint8_t m_borderSize = 2;
    AspectRatio m_aspect; // 3:4
    bool m_keepAspectRatio = true;
    bool m_losslessCrop = false;
    std::int32_t m_minHeight = 0;
    std::int32_t m_minWidth = 0;
    bool m_buttonHeld = false;
    Point m_dragOrigin;
    Point m_mousePos;
    SizeLimits m_sizeLimits;
    std::unique_ptr<CustomBitmap> m_bitmap;
    std::unique_ptr<CustomBitmap> m_resampledBitmap;
    Rect m_displayRect; // its logical size
    std::unique_ptr<CustomBitmap> m_background;
    std::unique_ptr<CustomBitmap> m_virtualScreen;
    Rect m_cropArea;
    Point m_moveOffset;

    // What composition keeps between calls (rebuilt when any input other than the frame
    // changes).
    CompositionCache m_cache;

    // The frame as the host last painted it after a drag step; none once anything asked for
    // a whole repaint, so that the next step repaints everything.
    std::optional<FrameOnScreen> m_shownFrame;

    double m_devicePixelRatio = 1;
    std::unique_ptr<DeviceScreen> m_device; // only while the ratio is not 1

    std::optional<Rect> m_typedPart;
    std::vector<HistoryEntry> m_undo;
    std::vector<HistoryEntry> m_redo;
    bool m_keySeriesOpen = false; // the last entry is a key series that goes on
    std::int32_t m_groupDepth = 0;
    bool m_groupRecorded = false; // the open group has its entry on m_undo
    bool m_restoring = false;     // undo or redo at work: nothing is recorded
    std::int64_t m_turnsSinceSaved = 0;
    std::optional<EditState> m_dragBefore; // from the press that started a drag
    Direction m_restingAnchor = dirNone;
    Cursor m_restingCursor = crDefault;
    // The loupe: what the mouse drags (while the button is held and it has moved) or what
    // the last key worked (until the key series ends).
    bool m_loupeDrag = false;
    bool m_loupeKeys = false;
    Direction m_loupeAnchor = dirNone;
    mutable std::unique_ptr<CustomBitmap> m_loupeBoard; // the checkerboard behind the loupe
};

} // namespace ramkor
