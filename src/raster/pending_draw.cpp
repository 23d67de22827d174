// Placeholders that let the engine link while its parts are written; each moves to its
// own file as it is built, and this file goes.
#include "bitmap.h"
#include "canvas.h"
#include "color_source.h"
#include "errors.h"

namespace ramkor {

namespace {
// Every stub below ends here. It throws Error with the given name followed by ": not built yet"
// and never returns, which lets the value-returning stubs end without a return statement.
[[noreturn]] void notYet(const char* what)
{
    throw Error(std::string(what) + ": not built yet");
}
} // namespace

// Each DefaultBitmap drawing call here ignores its arguments and throws at once, so the bitmap is
// unchanged when the Error leaves.
void DefaultBitmap::placeBitmap(std::int32_t, std::int32_t, const CustomBitmap*, DrawMode, std::uint8_t)
{
    notYet("placeBitmap");
}
void DefaultBitmap::fillBox(std::int32_t, std::int32_t, std::int32_t, std::int32_t, Pixel, DrawMode)
{
    notYet("fillBox");
}
void DefaultBitmap::fillBoxFromSource(std::int32_t, std::int32_t, std::int32_t, std::int32_t, ColorSource&, DrawMode)
{
    notYet("fillBoxFromSource");
}
void DefaultBitmap::outlineBox(std::int32_t, std::int32_t, std::int32_t, std::int32_t, Pixel, DrawMode)
{
    notYet("outlineBox");
}
void DefaultBitmap::drawBox(std::int32_t, std::int32_t, std::int32_t, std::int32_t, Pixel, Pixel, DrawMode)
{
    notYet("drawBox");
}
void DefaultBitmap::blendPixel(std::int32_t, std::int32_t, Pixel)
{
    notYet("blendPixel");
}
void DefaultBitmap::drawDashedLine(std::int32_t, std::int32_t, std::int32_t, std::int32_t, Pixel, Pixel, std::int32_t,
                                   bool)
{
    notYet("drawDashedLine");
}
void DefaultBitmap::drawDashedPolyline(std::span<const Point>, Pixel, Pixel, std::int32_t, bool)
{
    notYet("drawDashedPolyline");
}
void DefaultBitmap::eraseBoxSmooth(float, float, float, float, std::uint8_t)
{
    notYet("eraseBoxSmooth");
}
// The Rect passed by reference is left as it was.
void BitmapCanvas::drawBevel(Rect&, std::int32_t, int, Pixel, Pixel)
{
    notYet("drawBevel");
}
// The constructor throws, so no GradientScanner can be built. All four members report the same
// name, so the message does not tell which one was called.
GradientScanner::GradientScanner(Pixel, Pixel, GradientType, PointF, PointF, bool, bool)
{
    notYet("GradientScanner");
}
void GradientScanner::scanMoveTo(std::int32_t, std::int32_t)
{
    notYet("GradientScanner");
}
Pixel GradientScanner::scanNextPixel()
{
    notYet("GradientScanner");
}
Pixel GradientScanner::colorAt(std::int32_t, std::int32_t) const
{
    notYet("GradientScanner");
}

} // namespace ramkor
