// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's construction, properties, size changes and picture operations.
#include "editor/core/crop_editor_core.h"
#include "editor/core/crop_editor_device.h"
#include "editor/core/streaming_display_copy.h"

#include "raster/core/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sched.h>
#include <thread>

namespace ramkor {

namespace {

// The anchor size is the full side of an anchor square, 2 × half size + 1. Of 3..9 only odd values
// pass setAnchorSize, so the half size kept in m_anchorHalfSize ranges over 1..4.
constexpr std::uint8_t minAnchorSize = 3;
constexpr std::uint8_t maxAnchorSize = 9;
// computeWorkArea insets the work area by the border size on every side, and resize reserves twice
// it around the minimum frame.
constexpr std::uint8_t minBorderSize = 2;
constexpr std::uint8_t maxBorderSize = 10;

// The messages, as the program shows them.
constexpr const char* sAnchorSizeIsTooLarge = "Anchor size is too large. %d is not within the valid range of %d..%d";
constexpr const char* sAnchorSizeIsTooSmall = "Anchor size is too small. %d is not within the valid range of %d..%d";
// This pattern takes one number; format still passes three, and snprintf ignores the arguments a
// pattern does not use.
constexpr const char* sAnchorSizeIsNotOdd = "Anchor size is invalid. %d is not an odd number.";
constexpr const char* sBorderSizeIsTooLarge = "Border size is too large. %d is not within the valid range of %d..%d";
constexpr const char* sBorderSizeIsTooSmall = "Border size is too small. %d is not within the valid range of %d..%d";

// Fills a pattern with up to three ints. The text is cut to 159 characters, so a longer message is
// shortened rather than overflowing the buffer.
std::string format(const char* pattern, int a, int b = 0, int c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// A value from a wider integer (Qt's int properties, scripts) is refused with the setter's
// own range message naming the real value, never cut to a byte.
std::uint8_t byteOrRangeError(std::int64_t value, const char* tooSmall, const char* tooLarge, int min, int max)
{
    // A negative value is reported as too small, naming the value itself; only a value below the
    // int range is shown as INT32_MIN, for example -5e9 prints -2147483648.
    if (value < 0)
        throw RangeError(format(tooSmall, static_cast<int>(std::max<std::int64_t>(value, INT32_MIN)), min, max));
    // Values 0..255 pass as a byte, and the byte setter then checks the real range: 1 passes here
    // and is refused by setAnchorSize as too small, while 300 is refused here as too large.
    if (value > 255)
        throw RangeError(format(tooLarge, static_cast<int>(std::min<std::int64_t>(value, INT32_MAX)), min, max));
    return static_cast<std::uint8_t>(value);
}

// Saturates rather than wraps: 3e9 becomes 2147483647, not a negative number.
std::int32_t clampToInt32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// initSizeLimits runs before m_virtualScreen exists, so computeWorkArea measures m_width ×
// m_height. The four bitmaps must exist before buildBackground and composeVirtualScreen, which
// draw into them.
CropEditorCore::CropEditorCore(EditorHost* host) : m_host(host)
{
    if (m_host)
        m_host->setCursor(crDefault);
    m_cursor = crDefault;
    initSizeLimits();
    m_bitmap = std::make_unique<ScreenBitmap>();
    m_resampledBitmap = std::make_unique<ScreenBitmap>();
    m_background = std::make_unique<ScreenBitmap>(m_width, m_height);
    m_virtualScreen = std::make_unique<ScreenBitmap>(m_width, m_height);
    buildBackground();
    composeVirtualScreen();
    m_cropArea = Rect{};
    m_moveOffset = Point{};
}

CropEditorCore::~CropEditorCore() = default;

// Half size 4 gives 9, half size 1 gives 3.
std::uint8_t CropEditorCore::anchorSize() const
{
    return static_cast<std::uint8_t>(2 * m_anchorHalfSize + 1);
}

// A value equal to the current size returns before any check. Range is checked before parity, so
// 10 is reported as too large and 4 as not odd (InvalidArgument, not RangeError). The change is
// composed and painted at once.
void CropEditorCore::setAnchorSize(std::uint8_t value)
{
    if (value == anchorSize())
        return;
    if (value < minAnchorSize)
        throw RangeError(format(sAnchorSizeIsTooSmall, value, minAnchorSize, maxAnchorSize));
    if (value > maxAnchorSize)
        throw RangeError(format(sAnchorSizeIsTooLarge, value, minAnchorSize, maxAnchorSize));
    if (value % 2 == 0)
        throw InvalidArgument(format(sAnchorSizeIsNotOdd, value));
    // An odd size halves with truncation: 7 / 2 = 3, and anchorSize() gives back 2 × 3 + 1 = 7.
    m_anchorHalfSize = value / 2;
    composeVirtualScreen();
    repaintNow();
}

void CropEditorCore::setAnchorSizeFrom(std::int64_t value)
{
    setAnchorSize(byteOrRangeError(value, sAnchorSizeIsTooSmall, sAnchorSizeIsTooLarge, minAnchorSize, maxAnchorSize));
}

void CropEditorCore::setBorderSizeFrom(std::int64_t value)
{
    setBorderSize(byteOrRangeError(value, sBorderSizeIsTooSmall, sBorderSizeIsTooLarge, minBorderSize, maxBorderSize));
}

// resize with the current size rebuilds the screen, background and display copy for the new
// margin, then carries the frame to the new display scale.
void CropEditorCore::setBorderSize(std::uint8_t value)
{
    if (value == m_borderSize)
        return;
    if (value < minBorderSize)
        throw RangeError(format(sBorderSizeIsTooSmall, value, minBorderSize, maxBorderSize));
    if (value > maxBorderSize)
        throw RangeError(format(sBorderSizeIsTooLarge, value, minBorderSize, maxBorderSize));
    m_borderSize = value;
    resize(m_width, m_height);
}

// Worked example with half size 2, so threshold 12: a ratio of 16:9 has 9 < 12, so factor 10 gives
// a minimum frame of 160×90. A ratio reduced to 1920:1081 has no part below 12, so the minimum is
// 1920×1081 itself.
void CropEditorCore::setAspectRatio(const std::string& value)
{
    if (value == m_aspect.text())
        return;
    const AspectRatio parsed = AspectRatio::parse(value);
    const AspectPair reduced = parsed.reduced();
    // The minimum frame is ten times a small reduced ratio; refuse a ratio whose minimum
    // would not fit in the field.
    const std::int64_t threshold = m_anchorHalfSize + 10;
    const bool small = reduced.horizontal < threshold || reduced.vertical < threshold;
    const std::int64_t factor = small ? 10 : 1;
    // Products are taken in 64 bits, so a part that would overflow int32, times ten or alone, is
    // refused before any state changes.
    if (std::int64_t{reduced.horizontal} * factor > std::numeric_limits<std::int32_t>::max() ||
        std::int64_t{reduced.vertical} * factor > std::numeric_limits<std::int32_t>::max())
        throw InvalidArgument(invalidAspectRatioMessage(value));

    // The state before the change is recorded last, after the new ratio, minimum and frame are in
    // place, so one undo step covers all of them.
    const EditState before = editState();
    m_aspect = parsed;
    m_minWidth = static_cast<std::int32_t>(reduced.horizontal * factor);
    m_minHeight = static_cast<std::int32_t>(reduced.vertical * factor);
    dropTypedPart();
    if (!empty()) {
        // A frame with size is replaced here by the default frame for the new ratio. A frame of
        // zero size on both axes is given one by composeVirtualScreen on the logical path, so
        // either way the frame is made anew.
        if (m_cropArea.left != m_cropArea.right || m_cropArea.top != m_cropArea.bottom)
            makeDefaultFrame();
        composeVirtualScreen();
    }
    invalidate();
    frameChanged();
    record(before);
}

void CropEditorCore::setKeepAspectRatio(bool value)
{
    if (value == m_keepAspectRatio)
        return;
    const EditState before = editState();
    m_keepAspectRatio = value;
    dropTypedPart();
    // Only turning the lock on remakes the frame; turning it off keeps the frame as drawn.
    if (value && !empty()) {
        if (m_cropArea.left != m_cropArea.right || m_cropArea.top != m_cropArea.bottom)
            makeDefaultFrame();
        composeVirtualScreen();
    }
    repaintNow();
    frameChanged();
    record(before);
}

void CropEditorCore::setMinHeight(std::int32_t value)
{
    if (value == m_minHeight)
        return;
    // The upper bound is never below the lower one, as std::clamp requires, even when the work
    // area is smaller than the least allowed size.
    m_minHeight = std::clamp(value, m_sizeLimits.minHeight, std::max(m_sizeLimits.minHeight, m_sizeLimits.maxHeight));
    // With the ratio locked, the width follows and is truncated: 4:3 at height 100 gives 133.33,
    // so 133.
    if (m_keepAspectRatio)
        m_minWidth = clampToInt32(static_cast<std::int64_t>(static_cast<long double>(m_aspect.reduced().horizontal) /
                                                            static_cast<long double>(m_aspect.reduced().vertical) *
                                                            m_minHeight));
    composeVirtualScreen();
    invalidate();
}

void CropEditorCore::setMinWidth(std::int32_t value)
{
    if (value == m_minWidth)
        return;
    // Worked example: at 16:9 a minimum width of 160 gives 9/16 × 160 = 90.
    m_minWidth = std::clamp(value, m_sizeLimits.minWidth, std::max(m_sizeLimits.minWidth, m_sizeLimits.maxWidth));
    if (m_keepAspectRatio)
        m_minHeight = clampToInt32(static_cast<std::int64_t>(static_cast<long double>(m_aspect.reduced().vertical) /
                                                             static_cast<long double>(m_aspect.reduced().horizontal) *
                                                             m_minWidth));
    composeVirtualScreen();
    invalidate();
}

bool CropEditorCore::empty() const
{
    return m_bitmap->isEmpty();
}

// Each axis is inset by the border, or collapses to its midpoint when the screen is narrower than
// two borders. Width 1000 with border 10 gives 10..990; width 15 with border 10 gives left = right
// = 7.
Rect CropEditorCore::computeWorkArea() const
{
    Rect r = m_virtualScreen ? Rect{0, 0, m_virtualScreen->width(), m_virtualScreen->height()}
                             : Rect{0, 0, m_width, m_height};
    const std::int32_t b = m_borderSize;
    if (r.right - r.left - 2 * b < 0) {
        r.left = r.right = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.left + r.right) >> 1);
    } else {
        r.left += b;
        r.right -= b;
    }
    if (r.bottom - r.top - 2 * b < 0) {
        r.top = r.bottom = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.top + r.bottom) >> 1);
    } else {
        r.top += b;
        r.bottom -= b;
    }
    return r;
}

Rect CropEditorCore::computeDisplayRect(const CustomBitmap& bitmap) const
{
    return computeDisplayRect(bitmap.width(), bitmap.height());
}

Rect CropEditorCore::computeDisplayRect(std::int32_t width, std::int32_t height) const
{
    return fitDisplayRect(computeWorkArea(), width, height);
}

// The picture is fitted to the area's width unless it would then be too tall. In an 800×600 area a
// 4000×1000 picture gets 800×200, while a 1000×4000 picture gets 150×600. The result always sits
// at the origin.
Rect CropEditorCore::fitDisplayRect(Rect area, std::int64_t w, std::int64_t h)
{
    if (w <= 0 || h <= 0)
        return Rect{};
    const std::int64_t aw = area.width();
    const std::int64_t ah = area.height();
    std::int64_t fw = 0;
    std::int64_t fh = aw * h / w;
    if (fh <= ah) {
        fw = aw;
    } else {
        fw = ah * w / h;
        fh = ah;
    }
    // A picture far longer than wide (or the reverse) still shows as one pixel across, so
    // that nothing downstream divides by a zero display side.
    return Rect{0, 0, clampToInt32(std::max<std::int64_t>(fw, 1)), clampToInt32(std::max<std::int64_t>(fh, 1))};
}

void CropEditorCore::initSizeLimits()
{
    const Rect area = computeWorkArea();
    m_sizeLimits = SizeLimits{m_aspect.x(), area.width(), m_aspect.y(), area.height()};
}

// Each edge goes to picture pixels through the old scale and back through the new one. With a
// picture 4000 wide, an old display 800 wide and a new one 400 wide, left 100 becomes 500 and then
// 50. Any zero size leaves the frame as it was, since it would be a divisor.
void CropEditorCore::carryCropArea(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t oldWidth,
                                   std::int32_t oldHeight, std::int32_t newWidth, std::int32_t newHeight)
{
    if (oldWidth == 0 || oldHeight == 0 || newWidth == 0 || newHeight == 0)
        return;
    const double sx = static_cast<double>(pictureWidth) / oldWidth;
    const double sy = static_cast<double>(pictureHeight) / oldHeight;
    const double nsx = static_cast<double>(pictureWidth) / newWidth;
    const double nsy = static_cast<double>(pictureHeight) / newHeight;
    // Each product and quotient in extended precision, rounded halves to even.
    const auto there = [](std::int32_t c, double s) { return std::nearbyint(static_cast<long double>(c) * s); };
    const auto back = [](long double p, double s) {
        return clampToInt32(static_cast<std::int64_t>(std::nearbyint(p / static_cast<long double>(s))));
    };
    m_cropArea = Rect{back(there(m_cropArea.left, sx), nsx), back(there(m_cropArea.top, sy), nsy),
                      back(there(m_cropArea.right, sx), nsx), back(there(m_cropArea.bottom, sy), nsy)};
}

// The screen is never smaller than both borders, the anchor half size and the minimum frame. With
// border 10, half size 2 and minimum width 160, a requested width of 100 becomes 182.
void CropEditorCore::resize(std::int32_t width, std::int32_t height)
{
    m_width = width;
    m_height = height;
    if (m_virtualScreen) {
        const std::int64_t extra = 2 * std::int64_t{m_borderSize} + m_anchorHalfSize;
        const std::int32_t vw = clampToInt32(std::max<std::int64_t>(width, extra + m_minWidth));
        const std::int32_t vh = clampToInt32(std::max<std::int64_t>(height, extra + m_minHeight));
        m_cache.invalidate();
        // The screen is resized before computeDisplayRect, which reads its size. The frame is
        // carried using the old m_displayRect before rebuildDisplayCopy overwrites it.
        m_virtualScreen->setSize(vw, vh);
        m_virtualScreen->markPixelsChanged();
        if (!empty()) {
            const Rect display = computeDisplayRect(*m_bitmap);
            if (std::abs(std::int64_t{m_cropArea.right} - m_cropArea.left) > 0 &&
                std::abs(std::int64_t{m_cropArea.bottom} - m_cropArea.top) > 0)
                carryCropArea(m_bitmap->width(), m_bitmap->height(), m_displayRect.width(), m_displayRect.height(),
                              display.width(), display.height());
            rebuildDisplayCopy();
            // A typed part stays; the frame shows it at the new size.
            showTypedPart();
        }
        buildBackground();
        composeVirtualScreen();
    }
    invalidate();
    frameChanged();
}

// m_displayRect stays in logical pixels, while the copy is made at deviceDisplayRect's size. A
// prepared copy is used only when its size matches exactly; otherwise the picture is resampled.
// Both caches are dropped because the copy they hold changes.
void CropEditorCore::rebuildDisplayCopy(std::unique_ptr<CustomBitmap> prepared)
{
    m_displayRect = computeDisplayRect(*m_bitmap);
    const Rect display = deviceDisplayRect(*m_bitmap);
    m_cache.invalidate();
    if (m_device)
        m_device->cache.invalidate();
    m_resampledBitmap = std::make_unique<ScreenBitmap>(display.width(), display.height());
    // The same shrink of the same pixels to the same size: made while the picture was read.
    const std::unique_ptr<CustomBitmap> fitted =
        prepared && prepared->width() == display.width() && prepared->height() == display.height()
            ? std::move(prepared)
            : m_bitmap->resample(display.width(), display.height(), rmFineResample);
    m_resampledBitmap->placeBitmap(0, 0, fitted.get(), dmDrawWithTransparency, 255);
}

Rect CropEditorCore::deviceDisplayRect(const CustomBitmap& picture) const
{
    const Rect display = computeDisplayRect(picture);
    if (!m_device)
        return display;
    return Rect{0, 0, deviceEdge(display.width()), deviceEdge(display.height())};
}

// Rounds up, less a tiny tolerance: 7 × 1.5 = 10.5 gives 11.
std::int32_t CropEditorCore::deviceEdge(std::int32_t x) const
{
    if (m_devicePixelRatio == 1)
        return x;
    // A product that is whole but for rounding (10 x 1.1) stays on its pixel.
    const long double exact = static_cast<long double>(x) * static_cast<long double>(m_devicePixelRatio);
    return clampToInt32(static_cast<std::int64_t>(std::ceil(exact - 1e-6L)));
}

void CropEditorCore::setDevicePixelRatio(double value)
{
    if (value == m_devicePixelRatio)
        return;
    // Written as a negated range test so that NaN fails both comparisons and is refused too.
    if (!(value >= 1 && value <= maxDevicePixelRatio)) {
        char text[120];
        std::snprintf(text, sizeof text, "Device pixel ratio %g is not within the valid range of 1..%g", value,
                      maxDevicePixelRatio);
        throw RangeError(text);
    }
    m_devicePixelRatio = value;
    // Each change to a ratio other than 1 starts a fresh DeviceScreen, with nothing laid out yet.
    m_device = value == 1 ? nullptr : std::make_unique<DeviceScreen>();
    m_cache.invalidate();
    if (m_device) {
        // What the logical composition keeps is made again when the ratio is 1 once more.
        m_cache.release();
    }
    try {
        // The display copy is made anew from the full picture at the new resolution.
        if (!empty())
            rebuildDisplayCopy();
    } catch (...) {
        // On failure the screen is still recomposed from whatever is held, then the error goes on
        // to the caller.
        recomposeAndInvalidate();
        throw;
    }
    composeVirtualScreen();
    invalidate();
}

const CustomBitmap& CropEditorCore::screen() const
{
    return m_device ? static_cast<const CustomBitmap&>(m_device->screen) : *m_virtualScreen;
}

// Old and new sizes are the same, so each edge only makes a round trip through picture pixels.
// With a 1000-pixel picture shown at 300, edge 100 becomes 333 and then 100 again. A frame with no
// width or no height gets the default frame instead.
void CropEditorCore::carryOrMakeFrame()
{
    if (std::abs(std::int64_t{m_cropArea.right} - m_cropArea.left) > 0 &&
        std::abs(std::int64_t{m_cropArea.bottom} - m_cropArea.top) > 0)
        carryCropArea(m_bitmap->width(), m_bitmap->height(), m_displayRect.width(), m_displayRect.height(),
                      m_displayRect.width(), m_displayRect.height());
    else
        makeDefaultFrame();
}

void CropEditorCore::setBitmap(const CustomBitmap& value)
{
    // Assigning the editor's own bitmap to itself changes nothing and keeps the history.
    if (&value == m_bitmap.get())
        return;
    forgetPicture();
    try {
        m_bitmap = std::make_unique<ScreenBitmap>(value.width(), value.height());
        // An empty source still yields a bitmap of its size with its metadata, but no display copy
        // or frame is made.
        m_bitmap->setMetadata(value.metadata()); // the new picture's, also when it is empty
        if (!value.isEmpty() && value.width() != 0 && value.height() != 0) {
            m_bitmap->assignBitmap(value);
            rebuildDisplayCopy();
            carryOrMakeFrame();
        }
    } catch (...) {
        recomposeAndInvalidate();
        throw;
    }
    recomposeAndInvalidate();
}

namespace {

// The processors this process may run on (fewer than the machine's when it is pinned or
// limited).
int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

} // namespace

void CropEditorCore::setBitmap(std::unique_ptr<CustomBitmap> value)
{
    holdPicture(std::move(value), nullptr);
}

void CropEditorCore::setBitmap(std::unique_ptr<CustomBitmap> value, std::unique_ptr<CustomBitmap> displayCopy)
{
    holdPicture(std::move(value), std::move(displayCopy));
}

void CropEditorCore::openPicture(const std::function<void(CustomBitmap&)>& read)
{
    auto picture = std::make_unique<ScreenBitmap>();
    // One processor would only take turns between the decoder and the shrinking.
    const std::int64_t minimumPixels =
        usableProcessors() > 1 ? StreamingDisplayCopy::DefaultMinimumPixels : std::numeric_limits<std::int64_t>::max();
    StreamingDisplayCopy streaming([this](const CustomBitmap& p) { return deviceDisplayRect(p); }, minimumPixels);
    {
        // The scope ends before take, so no rows arrive while the prepared copy is taken.
        const DecodedRowsScope observe(&streaming);
        read(*picture);
    }
    // The prepared copy may differ in size from the final display rect; rebuildDisplayCopy then
    // resamples instead of using it.
    std::unique_ptr<CustomBitmap> prepared = streaming.take(*picture);
    holdPicture(std::move(picture), std::move(prepared));
}

// The editor's own bitmap handed back would be owned twice, so value releases it without deleting
// it, and nothing changes.
void CropEditorCore::holdPicture(std::unique_ptr<CustomBitmap> value, std::unique_ptr<CustomBitmap> prepared)
{
    if (!value)
        throw InvalidArgument("setBitmap: no picture");
    if (value.get() == m_bitmap.get()) {
        (void)value.release(); // it was never the caller's to give
        return;
    }
    forgetPicture();
    try {
        // A bitmap of the editor's own, as with a copy; only the pixel block changes hands.
        m_bitmap = std::make_unique<ScreenBitmap>();
        // Emptiness is measured while value still holds the block that takeBitmap moves.
        const bool empty = value->isEmpty() || value->width() == 0 || value->height() == 0;
        m_bitmap->takeBitmap(*value);
        value.reset();
        if (empty) {
            // The picture's colours under alpha 0 are not kept.
            m_bitmap->fillTransparent();
        } else {
            rebuildDisplayCopy(std::move(prepared));
            carryOrMakeFrame();
        }
    } catch (...) {
        recomposeAndInvalidate();
        throw;
    }
    recomposeAndInvalidate();
}

// Resets what belongs to one picture: typed part, undo history, turn count and loupe modes.
void CropEditorCore::forgetPicture()
{
    // What was done to the last picture cannot be undone on this one.
    dropTypedPart();
    clearHistory();
    m_turnsSinceSaved = 0;
    m_loupeDrag = false;
    m_loupeKeys = false;
}

void CropEditorCore::recomposeAndInvalidate()
{
    composeVirtualScreen();
    invalidate();
    frameChanged();
}

// A turn is recorded only while a picture is held; -1 and 1 tell the two directions apart.
void CropEditorCore::rotateLeft()
{
    endKeySeries();
    const EditState before = editState();
    turn(false);
    if (!empty())
        record(before, -1);
}

void CropEditorCore::rotateRight()
{
    endKeySeries();
    const EditState before = editState();
    turn(true);
    if (!empty())
        record(before, 1);
}

// The display copy is rebuilt from the turned picture before the frame is carried or the typed
// part is shown, since both are measured against m_displayRect.
void CropEditorCore::turn(bool clockwise)
{
    try {
        if (!empty()) {
            const std::int32_t oldWidth = m_bitmap->width(), oldHeight = m_bitmap->height();
            const std::unique_ptr<CustomBitmap> turned =
                clockwise ? m_bitmap->rotatedClockwise() : m_bitmap->rotatedCounterClockwise();
            // The turned block becomes the held one; nothing is copied back.
            m_bitmap->takeBitmap(*turned);
            m_turnsSinceSaved += clockwise ? 1 : -1;
            rebuildDisplayCopy();
            if (m_typedPart) {
                // The typed part turns with the picture: pixel (x, y) goes to (H - 1 - y, x)
                // clockwise and to (y, W - 1 - x) the other way.
                const Rect p = *m_typedPart;
                // Worked example: for a 400×300 picture turned clockwise, part {10, 20, 110, 70}
                // becomes {230, 10, 280, 110}.
                m_typedPart = clockwise ? Rect{oldHeight - p.bottom, p.left, oldHeight - p.top, p.right}
                                        : Rect{p.top, oldWidth - p.right, p.bottom, oldWidth - p.left};
                showTypedPart();
            } else {
                carryOrMakeFrame();
            }
        }
    } catch (...) {
        recomposeAndInvalidate();
        throw;
    }
    recomposeAndInvalidate();
}

// 1920×1080 has divisor 120 and gives "16:9".
std::string CropEditorCore::aspectRatioFromPicture(const CustomBitmap& picture) const
{
    const std::int32_t g = greatestCommonDivisor(picture.width(), picture.height());
    // A picture without pixels has no ratio; callers ask only while a picture is held.
    if (g == 0)
        return "0:0";
    return std::to_string(picture.width() / g) + ":" + std::to_string(picture.height() / g);
}

// The host hears about a cursor only when it changes.
void CropEditorCore::setCursor(Cursor cursor)
{
    if (cursor == m_cursor)
        return;
    m_cursor = cursor;
    if (m_host)
        m_host->setCursor(cursor);
}

void CropEditorCore::frameChanged()
{
    if (m_host)
        m_host->frameChanged();
}

// Forgetting m_shownFrame makes the next paint treat the frame as unseen; repaintNow does the same
// before painting at once.
void CropEditorCore::invalidate()
{
    m_shownFrame.reset();
    if (m_host)
        m_host->invalidate();
}

void CropEditorCore::repaintNow()
{
    m_shownFrame.reset();
    if (m_host)
        m_host->repaintNow();
}

// A value outside the listed cursors falls past the switch and is named crUnknown.
std::string_view cursorName(Cursor cursor)
{
    switch (cursor) {
    case crDefault:
        return "crDefault";
    case crCross:
        return "crCross";
    case crSizeNESW:
        return "crSizeNESW";
    case crSizeNS:
        return "crSizeNS";
    case crSizeNWSE:
        return "crSizeNWSE";
    case crSizeWE:
        return "crSizeWE";
    case crSizeAll:
        return "crSizeAll";
    }
    return "crUnknown";
}

} // namespace ramkor
