// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/script/script.h"
#include "editor/core/ratio_presets.h"
#include "editor/files/picture_files.h"
#include "picture_io/picture_file.h"

#include "picture_io/beside_name.h"
#include "raster/core/errors.h"

#include <png.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

namespace ramkor {

namespace {

// A script mistake (unknown command, missing or malformed argument).
class ScriptError : public Error {
    using Error::Error;
};

// Parses a whole word as a base-10 integer in [low, high]. from_chars accepts a leading '-' but no
// '+', no blanks and no trailing text. "12x" stops at 'x' and "99999999999999999999" reports out
// of range; both throw ScriptError, which names the word.
std::int64_t number(const std::string& word, std::int64_t low, std::int64_t high)
{
    std::int64_t value = 0;
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    if (word.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        throw ScriptError("invalid number \"" + word + "\"");
    return value;
}

std::int32_t coordinate(const std::string& word)
{
    // The range check in number keeps the cast lossless. "2147483648" is rejected rather than
    // wrapped.
    return static_cast<std::int32_t>(
        number(word, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A decimal number such as 2 or 1.25, as the C locale writes it.
double ratio(const std::string& word)
{
    double value = 0;
    const char* end = word.data() + word.size();
    // chars_format::fixed allows no exponent, so "1e2" stops at 'e' and throws. from_chars ignores
    // the locale, so the separator is always '.'. The value is not range-checked here; the core
    // receives what was written.
    const auto [ptr, ec] = std::from_chars(word.data(), end, value, std::chars_format::fixed);
    if (word.empty() || ec != std::errc() || ptr != end)
        throw ScriptError("invalid number \"" + word + "\"");
    return value;
}

// Words of a line, a "#" after blank space ending it.
std::vector<std::string> words(const std::string& line)
{
    // A word starting with '#' ends the line, but a '#' inside a word does not. "press 10 20 #
    // note" gives press, 10, 20, while "a#b" stays one word. Words are never empty, so w[0] is
    // safe.
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        if (w[0] == '#')
            break;
        out.push_back(w);
    }
    return out;
}

void expectCount(const std::vector<std::string>& w, std::size_t least, std::size_t most)
{
    // The counts include the command word, so "control 446 458" has three. w[0] exists because
    // execute returns early on a blank line.
    if (w.size() < least || w.size() > most)
        throw ScriptError("wrong number of arguments for \"" + w[0] + "\"");
}

// Host of a script run: nothing to show; the cursor is read from the core.
class ScriptHost : public EditorHost {
  public:
    void invalidate() override {}
    void repaintNow() override {}
    void setCursor(Cursor) override {}
    SystemColors systemColors() const override { return SystemColors{}; }
};

ScriptHost& scriptHost()
{
    // A single static host shared by every script's core. It lasts until the program exits, so the
    // pointer each core holds stays valid.
    static ScriptHost host;
    return host;
}

// Holds the libpng structures and the file so that every exit from writeExactPng, including the
// throws and the jump back from libpng, frees them. info may still be null when its creation
// failed, and png_destroy_write_struct is then given null for it.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    ~PngWriter()
    {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file)
            std::fclose(file);
    }
};

} // namespace

// Writes the bitmap as an 8-bit RGBA PNG with the stored channel values unchanged. Pixel fields
// are copied into PNG byte order one row at a time through a single reused buffer.
void writeExactPng(const CustomBitmap& bitmap, const std::string& fileName)
{
    const std::int32_t w = bitmap.width();
    const std::int32_t h = bitmap.height();
    // Checked before the file is created, so a bitmap with no pixels leaves no file behind.
    if (w <= 0 || h <= 0)
        throw ImageError("Cannot write an image without pixels");
    // The width is widened to size_t before the multiply, so the row size cannot overflow 32 bits.
    std::vector<png_byte> rgba(static_cast<std::size_t>(w) * 4);
    PngWriter writer;
    writer.file = std::fopen(fileName.c_str(), "wb");
    if (!writer.file)
        throw ImageError("Unable to create file \"" + fileName + "\"");
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!writer.png)
        throw OutOfMemory("Out of memory");
    writer.info = png_create_info_struct(writer.png);
    if (!writer.info)
        throw OutOfMemory("Out of memory");
    // libpng reports errors by jumping back here; nothing with a destructor is made
    // between this point and the end of the writing.
    if (setjmp(png_jmpbuf(writer.png)))
        throw ImageError("Unable to write file \"" + fileName + "\"");
    {
        // Reached when setjmp first returns 0. On a libpng error, control comes back to the setjmp
        // with a nonzero value, and the throw there unwinds writer, whose destructor frees the
        // structures and closes the file.
        png_init_io(writer.png, writer.file);
        // Not interlaced, so the rows can be written one by one from top to bottom with
        // png_write_row.
        png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(writer.png, writer.info);
        for (std::int32_t y = 0; y < h; ++y) {
            const Pixel* row = bitmap.scanline(y);
            for (std::int32_t x = 0; x < w; ++x) {
                png_byte* p = &rgba[static_cast<std::size_t>(x) * 4];
                // The channels are reordered from the Pixel fields into R, G, B, A. The "pixel"
                // command prints the same values in B G R A order.
                p[0] = row[x].red;
                p[1] = row[x].green;
                p[2] = row[x].blue;
                p[3] = row[x].alpha;
            }
            png_write_row(writer.png, rgba.data());
        }
        // Completes the PNG stream. The file itself is closed by the destructor of writer.
        png_write_end(writer.png, writer.info);
    }
}

// The core is given the shared no-op host. Every script starts from a freshly constructed core, as
// the help text describes.
EditorScript::EditorScript(std::ostream& out, std::ostream& err)
    : m_out(out), m_err(err), m_core(std::make_unique<CropEditorCore>(&scriptHost()))
{
}

EditorScript::~EditorScript() = default;

// Lines are numbered from 1 and run one by one. A failing line sets the status to 1 but does not
// stop the run, and an empty stream returns 0.
int EditorScript::run(std::istream& in)
{
    int status = 0;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!runLine(line, number))
            status = 1;
    }
    return status;
}

bool EditorScript::runLine(const std::string& rawLine, int lineNumber)
{
    std::string line = rawLine;
    // Drops one carriage return left by CRLF endings. Without this, the last word of every such
    // line, and the text taken by ratio, would end in '\r'.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    try {
        execute(line);
        return true;
    } catch (const std::exception& e) {
        m_err << "line " << lineNumber << ": " << e.what() << '\n';
        return false;
    }
}

void EditorScript::execute(const std::string& line)
{
    const std::vector<std::string> w = words(line);
    if (w.empty())
        return;
    const std::string& command = w[0];
    CropEditorCore& core = *m_core;

    // ratio reads the raw line instead of the words, so blanks and '#' are kept. The first "ratio"
    // in the line is the command word, since nothing but blank space can precede it. One
    // separating character is then dropped: "ratio 16:9 x" gives "16:9 x", and a bare "ratio"
    // gives an empty text.
    if (command == "ratio") {
        // The rest of the line after one space, exactly as typed.
        const auto at = line.find("ratio");
        std::string text = line.substr(at + 5);
        if (!text.empty())
            text.erase(0, 1);
        core.setAspectRatio(text);
    } else if (command == "control") {
        expectCount(w, 3, 3);
        const std::int32_t width = coordinate(w[1]);
        const std::int32_t height = coordinate(w[2]);
        core.resize(width, height);
    } else if (command == "scale") {
        expectCount(w, 2, 2);
        core.setDevicePixelRatio(ratio(w[1]));
    } else if (command == "border") {
        expectCount(w, 2, 2);
        core.setBorderSizeFrom(coordinate(w[1]));
    } else if (command == "anchor") {
        expectCount(w, 2, 2);
        core.setAnchorSizeFrom(coordinate(w[1]));
    } else if (command == "lock") {
        expectCount(w, 2, 2);
        if (w[1] != "on" && w[1] != "off")
            throw ScriptError("lock takes on or off");
        core.setKeepAspectRatio(w[1] == "on");
    } else if (command == "lossless") {
        expectCount(w, 2, 2);
        if (w[1] != "on" && w[1] != "off")
            throw ScriptError("lossless takes on or off");
        core.setLosslessCrop(w[1] == "on");
    } else if (command == "minwidth") {
        expectCount(w, 2, 2);
        core.setMinWidth(coordinate(w[1]));
    } else if (command == "minheight") {
        expectCount(w, 2, 2);
        core.setMinHeight(coordinate(w[1]));
    } else if (command == "open") {
        expectCount(w, 2, 2);
        // A file that fails to open leaves the folder and the held file as they were.
        openFile(core, w[1]);
        // Updated only after openFile returned, keeping the path as typed. save-beside later
        // builds its name from it.
        m_heldFile = w[1];
        m_folder.placeAt(w[1]);
    } else if (command == "next" || command == "previous") {
        expectCount(w, 1, 1);
        // A step of +1 or -1 in the folder's order.
        browse(command == "next" ? 1 : -1);
    } else if (command == "save-beside") {
        expectCount(w, 1, 1);
        // m_heldFile is set only by open, next and previous, so a picture loaded in any other way
        // has no name to save beside.
        if (m_heldFile.empty())
            throw ScriptError("no picture was opened from a file");
        core.cropRect(); // a frame off the picture is reported before a name is taken
        // The name is derived from the held file with "-crop" added. The written path is then
        // printed so a script can find the file.
        const std::filesystem::path name = besideName(m_heldFile, "-crop");
        saveCropped(core, name.string());
        m_out << name.string() << '\n';
    } else if (command == "rotate") {
        expectCount(w, 2, 2);
        if (w[1] == "left")
            core.rotateLeft();
        else if (w[1] == "right")
            core.rotateRight();
        else
            throw ScriptError("rotate takes left or right");
    } else if (command == "preset") {
        expectCount(w, 2, 2);
        // The script name is mapped to an index into ratioPresets(), and an unknown name is an
        // error before anything changes.
        const std::optional<std::size_t> index = presetByScriptName(w[1]);
        if (!index)
            throw ScriptError("unknown preset \"" + w[1] + "\"");
        applyPreset(ratioPresets()[*index]);
    } else if (command == "swap") {
        expectCount(w, 1, 1);
        // The window's "⇄": the ratio field's two numbers swapped, then applied.
        core.setAspectRatio(swappedRatioText(core.aspectRatio()));
    } else if (command == "part") {
        // The four values are read as int32 and widened to int64, so x + width below cannot
        // overflow.
        expectCount(w, 5, 5);
        const std::int64_t x = coordinate(w[1]), y = coordinate(w[2]);
        const std::int64_t width = coordinate(w[3]), height = coordinate(w[4]);
        // With no picture the core's own error text from cropPart() is raised, and the part is not
        // set.
        if (core.empty())
            throw Error(core.cropPart().error);
        // Turns a start and a size into an exclusive edge. A negative size counts as 0 and the sum
        // is capped at the int32 maximum: x = 2147483000 with width 1000 gives 2147483647, not a
        // wrapped value.
        const auto edge = [](std::int64_t from, std::int64_t size) {
            return static_cast<std::int32_t>(std::min<std::int64_t>(from + std::max<std::int64_t>(size, 0),
                                                                    std::numeric_limits<std::int32_t>::max()));
        };
        core.setTypedPart(
            Rect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), edge(x, width), edge(y, height)});
    } else if (command == "undo" || command == "redo") {
        expectCount(w, 1, 1);
        const bool back = command == "undo";
        // Checked first so that an empty history is reported as a script error instead of calling
        // the core.
        if (back ? !core.canUndo() : !core.canRedo())
            throw ScriptError(back ? "nothing to undo" : "nothing to redo");
        if (back)
            core.undo();
        else
            core.redo();
    } else if (command == "loupe") {
        expectCount(w, 1, 1);
        const LoupeView view = core.loupeView();
        if (view.active)
            m_out << "loupe=" << view.point.x << ',' << view.point.y << " zoom=" << view.zoom << '\n';
        else
            m_out << "loupe=none\n";
    } else if (command == "take-ratio") {
        expectCount(w, 1, 1);
        // With no picture nothing is printed and the line still succeeds.
        if (!core.empty())
            m_out << core.aspectRatioFromPicture(core.bitmap()) << '\n';
    } else if (command == "press" || command == "release") {
        // Modifiers follow the coordinates in any order and may repeat. "double" is accepted only
        // for press, so "release 1 2 double" fails. A bad modifier is reported before the
        // coordinates are parsed.
        expectCount(w, 3, 5);
        bool right = false;
        bool twice = false;
        for (std::size_t i = 3; i < w.size(); ++i) {
            if (w[i] == "right")
                right = true;
            else if (w[i] == "double" && command == "press")
                twice = true;
            else
                throw ScriptError("unknown word \"" + w[i] + "\"");
        }
        // The right button pairs with ssRight and the left with ssLeft. A double press adds
        // ssDouble. mouseUp is given no shift state at all.
        const MouseButton button = right ? mbRight : mbLeft;
        ShiftState shift = right ? ssRight : ssLeft;
        if (twice)
            shift |= ssDouble;
        const std::int32_t x = coordinate(w[1]);
        const std::int32_t y = coordinate(w[2]);
        if (command == "press")
            core.mouseDown(button, shift, x, y);
        else
            core.mouseUp(button, 0, x, y);
    } else if (command == "move") {
        expectCount(w, 3, 3);
        const std::int32_t x = coordinate(w[1]);
        const std::int32_t y = coordinate(w[2]);
        // The left-button state is passed only while the core reports the button held, so the core
        // decides whether this move drags.
        core.mouseMove(core.buttonHeld() ? ssLeft : 0, x, y);
    } else if (command == "save") {
        expectCount(w, 2, 2);
        saveToFile(core.bitmap(), w[1]);
    } else if (command == "crop-rect") {
        expectCount(w, 1, 1);
        // The rectangle comes from cropRect and the lossless flag from cropPart, both read from
        // the current frame.
        const Rect r = core.cropRect();
        m_out << "rect=" << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom
              << " lossless=" << (core.cropPart().lossless ? "yes" : "no") << '\n';
    } else if (command == "save-crop") {
        expectCount(w, 2, 2);
        saveCropped(core, w[1]);
    } else if (command == "key") {
        // At most one modifier: shift and alt exclusively, as the third word.
        expectCount(w, 2, 3);
        FrameKey key{};
        if (w[1] == "left")
            key = FrameKey::left;
        else if (w[1] == "right")
            key = FrameKey::right;
        else if (w[1] == "up")
            key = FrameKey::up;
        else if (w[1] == "down")
            key = FrameKey::down;
        else
            throw ScriptError("key takes left, right, up or down");
        ShiftState shift = 0;
        if (w.size() == 3) {
            if (w[2] == "shift")
                shift = ssShift;
            else if (w[2] == "alt")
                shift = ssAlt;
            else
                throw ScriptError("unknown word \"" + w[2] + "\"");
        }
        core.keyDown(key, shift);
    } else if (command == "dump") {
        expectCount(w, 2, 2);
        // core.screen() is the composed editor image at the device pixel ratio set by scale,
        // written with its bytes unchanged.
        writeExactPng(core.screen(), w[1]);
    } else if (command == "pixel") {
        expectCount(w, 3, 3);
        const std::int32_t x = coordinate(w[1]);
        const std::int32_t y = coordinate(w[2]);
        const CustomBitmap& screen = core.screen();
        // Bounds are those of the screen bitmap, in device pixels once scale has been set. The
        // coordinates are those parsed above, so a negative value is caught here.
        if (x < 0 || y < 0 || x >= screen.width() || y >= screen.height())
            throw ScriptError("pixel " + w[1] + "," + w[2] + " is outside the " + std::to_string(screen.width()) + "x" +
                              std::to_string(screen.height()) + " screen");
        const Pixel p = screen.getPixel(x, y);
        // Printed as integers in B G R A order.
        m_out << x << ',' << y << ": " << int{p.blue} << ' ' << int{p.green} << ' ' << int{p.red} << ' ' << int{p.alpha}
              << '\n';
    } else if (command == "state") {
        expectCount(w, 1, 1);
        m_out << stateLine() << '\n';
    } else {
        throw ScriptError("unknown command \"" + command + "\"");
    }
}

void EditorScript::applyPreset(const RatioPreset& preset)
{
    CropEditorCore& core = *m_core;
    // As the window's list does it: the lock's check box, then the ratio field filled
    // ("Взяти розміри із зображення" for the picture's own) and applied as "Вказати розмір
    // відривника" applies it; one step to undo.
    core.beginGroup();
    try {
        if (preset.kind == RatioPreset::Kind::free) {
            // The lock is set before the ratio, as the window's list does it.
            core.setKeepAspectRatio(false);
        } else {
            core.setKeepAspectRatio(true);
            std::string text(preset.ratio);
            if (preset.kind == RatioPreset::Kind::picture)
                text = core.empty() ? core.aspectRatio() : core.aspectRatioFromPicture(core.bitmap());
            core.setAspectRatio(text);
        }
    } catch (...) {
        core.endGroup();
        throw;
    }
    core.endGroup();
}

void EditorScript::browse(int step)
{
    // Only open (or an earlier step) places the folder, so browsing needs a picture opened first.
    if (!m_folder.placed())
        throw ScriptError("no picture was opened from a folder");
    const std::optional<std::filesystem::path> file = m_folder.neighbour(step);
    // neighbour returns nothing past either end of the folder. This is an error, and the current
    // picture stays open.
    if (!file)
        throw ScriptError(step > 0 ? "this is the last picture of the folder"
                                   : "this is the first picture of the folder");
    // Browsing goes on from a file that fails to open: the next step passes it.
    m_folder.placeAt(*file);
    openFile(*m_core, file->string());
    m_heldFile = *file;
    // The place is read after the move, so the printed index is that of the file just opened.
    const PictureFolder::Place place = m_folder.place();
    m_out << "file=" << file->filename().string() << " index=" << place.index << " of=" << place.count << '\n';
}

std::string EditorScript::stateLine() const
{
    const CropEditorCore& c = *m_core;
    // The crop is in display coordinates, and the size is the picture's own, as the help text's
    // state line describes.
    const Rect f = c.cropArea();
    std::ostringstream s;
    s << "crop=" << f.left << ',' << f.top << ',' << f.right << ',' << f.bottom << " anchor=" << c.anchorSelected()
      << " cursor=" << cursorName(c.cursor()) << " held=" << (c.buttonHeld() ? "yes" : "no")
      << " ratio=" << c.aspectRatio() << " min=" << c.minWidth() << 'x' << c.minHeight()
      << " display=" << c.displayRect().width() << 'x' << c.displayRect().height()
      << " empty=" << (c.empty() ? "yes" : "no") << " size=" << c.bitmap().width() << 'x' << c.bitmap().height();
    return s.str();
}

} // namespace ramkor
