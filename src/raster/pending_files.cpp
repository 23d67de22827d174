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

void DefaultBitmap::loadFromFile(const std::string&)
{
    notYet("loadFromFile");
}
void DefaultBitmap::saveToFile(const std::string&) const
{
    notYet("saveToFile");
}

} // namespace ramkor
