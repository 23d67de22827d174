// Placeholders that let the engine link while its parts are written; each moves to its
// own file as it is built, and this file goes.
#include "bitmap.h"
#include "errors.h"

namespace ramkor {

namespace {
[[noreturn]] void notYet(const char* what)
{
    throw Error(std::string(what) + ": not built yet");
}
} // namespace

void DefaultBitmap::assignBitmap(const CustomBitmap&)
{
    notYet("assignBitmap");
}
std::unique_ptr<CustomBitmap> DefaultBitmap::clone() const
{
    notYet("clone");
}
std::unique_ptr<CustomBitmap> DefaultBitmap::rotatedClockwise() const
{
    notYet("rotatedClockwise");
}
std::unique_ptr<CustomBitmap> DefaultBitmap::rotatedCounterClockwise() const
{
    notYet("rotatedCounterClockwise");
}
std::unique_ptr<CustomBitmap> DefaultBitmap::resample(std::int32_t, std::int32_t, ResampleMode) const
{
    notYet("resample");
}

} // namespace ramkor
