// SPDX-License-Identifier: GPL-3.0-or-later
// The crop-frame editor without any windowing: it holds the picture, fits it into its
// area, keeps the crop frame in display coordinates, answers the mouse and composes the
// image its host shows. Nothing here includes Qt.
#pragma once

#include "editor/core/composition_cache.h"
#include "editor/core/editor_host.h"
#include "raster/core/bitmap.h"
#include "raster/core/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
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

// The aspect numbers reduced by their greatest common divisor.
struct AspectPair {
    std::int32_t horizontal = 0;
    std::int32_t vertical = 0;

    friend constexpr bool operator==(const AspectPair&, const AspectPair&) = default;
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
    const std::string& aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(const std::string& value);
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
    static std::int32_t computeGCD(std::int32_t a, std::int32_t b);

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
    std::int32_t aspectX() const { return m_aspectX; }
    std::int32_t aspectY() const { return m_aspectY; }
    std::int32_t gcd() const { return m_gcd; }
    AspectPair ratio() const { return m_ratio; }
    SizeLimits sizeLimits() const { return m_sizeLimits; }
    std::uint8_t anchorHalfSize() const { return m_anchorHalfSize; }

  private:
    // A quarter turn of the held picture, then the display copy and the frame follow it.
    void turn(bool clockwise);
    // The display copy from the held picture; `prepared`, when given and of the fitted
    // size, is that picture already shrunk.
    void rebuildDisplayCopy(std::unique_ptr<CustomBitmap> prepared = nullptr);
    void holdPicture(std::unique_ptr<CustomBitmap> value, std::unique_ptr<CustomBitmap> prepared);
    void carryOrMakeFrame();
    void recomposeAndRepaint();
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
    std::string m_aspectRatio = "3:4";
    std::int32_t m_aspectX = 3;
    std::int32_t m_aspectY = 4;
    bool m_keepAspectRatio = true;
    bool m_losslessCrop = false;
    std::int32_t m_minHeight = 0;
    std::int32_t m_minWidth = 0;
    bool m_buttonHeld = false;
    Point m_dragOrigin;
    Point m_mousePos;
    std::int32_t m_gcd = 1;
    AspectPair m_ratio{3, 4};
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

    double m_devicePixelRatio = 1;
    std::unique_ptr<DeviceScreen> m_device; // only while the ratio is not 1
};

} // namespace ramkor
