// SPDX-License-Identifier: GPL-3.0-or-later
// The picture-file commands: info, convert, rotate, resample and crop.
#include "cli/batch_crop.h"
#include "cli/command.h"
#include "picture_io/picture_file.h"
#include "picture_io/picture_formats.h"

#include "editor/core/lossless_part.h"
#include "raster/core/bitmap.h"
#include "raster/core/jpeg_source.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

namespace ramkor::cli {

namespace {

// Requires the exact count: extra and missing arguments are refused alike.
void expectArguments(std::span<const std::string> args, std::size_t count)
{
    if (args.size() != count)
        throw UsageError("expected " + std::to_string(count) + " arguments, got " + std::to_string(args.size()));
}

// A picture side: a whole number of pixels, at least one.
std::int32_t parseSize(const std::string& text, const char* what)
{
    // Empty text makes from_chars report invalid_argument, so this needs no separate emptiness
    // check. Overflow, a sign other than "-", and trailing characters are refused, and so are zero
    // and negatives.
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        throw UsageError(std::string(what) + " must be a whole number of pixels, at least 1, not \"" + text + "\"");
    return value;
}

// Zero and negative values pass here; whether the rectangle fits the picture is left to copyPart.
std::int32_t parseCoordinate(const std::string& text, const char* what)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError(std::string(what) + " must be a whole number of pixels, not \"" + text + "\"");
    return value;
}

// Prints one line: the upright size and the empty and transparent flags, plus the JPEG fields when
// jpegSourceOf finds a source.
int info(std::span<const std::string> args)
{
    expectArguments(args, 1);
    ScreenBitmap picture;
    loadFromFile(picture, args[0]);
    std::printf("%dx%d empty=%s transparent=%s", picture.width(), picture.height(), picture.isEmpty() ? "yes" : "no",
                picture.hasTransparentPixels() ? "yes" : "no");
    // The file's own blocks, as stored (before any turn its EXIF asks for).
    if (const std::optional<JpegSource> source = jpegSourceOf(picture)) {
        // The stored size and MCU are the file's own, so they can differ from the upright width
        // and height printed before them.
        const JpegFile& file = *source->file;
        std::printf(" jpeg=%dx%d,MCU=%dx%d,quality=%d,progressive=%s", file.stored.width, file.stored.height,
                    file.mcu.width, file.mcu.height, file.quality, file.progressive ? "yes" : "no");
    }
    std::printf("\n");
    return 0;
}

int convert(std::span<const std::string> args)
{
    expectArguments(args, 2);
    ScreenBitmap picture;
    loadFromFile(picture, args[0]);
    saveToFile(picture, args[1]);
    return 0;
}

int rotate(std::span<const std::string> args)
{
    expectArguments(args, 3);
    // The direction must be exactly "left" or "right", in lower case.
    const bool left = args[0] == "left";
    if (!left && args[0] != "right")
        throw UsageError("the direction is left or right, not \"" + args[0] + "\"");
    ScreenBitmap picture;
    loadFromFile(picture, args[1]);
    // "left" selects the counter-clockwise turn.
    const auto turned = left ? picture.rotatedCounterClockwise() : picture.rotatedClockwise();
    saveToFile(*turned, args[2]);
    return 0;
}

int resample(std::span<const std::string> args)
{
    expectArguments(args, 4);
    const std::int32_t width = parseSize(args[0], "WIDTH");
    const std::int32_t height = parseSize(args[1], "HEIGHT");
    ScreenBitmap picture;
    loadFromFile(picture, args[2]);
    const auto resampled = picture.resample(width, height, rmFineResample);
    saveToFile(*resampled, args[3]);
    return 0;
}

// Chooses between the batch and single-part forms. "--ratio" counts only before any "--", so a
// file literally named "--ratio" after "--" does not switch to the batch form.
int crop(std::span<const std::string> args)
{
    // With a ratio it is the batch form, whatever order its options come in.
    if (std::find(args.begin(), std::find(args.begin(), args.end(), "--"), "--ratio") !=
        std::find(args.begin(), args.end(), "--"))
        return batchCrop(args);
    // --lossless is recognised only as the first argument; after it exactly six arguments must
    // remain.
    const bool lossless = !args.empty() && args[0] == "--lossless";
    if (lossless)
        args = args.subspan(1);
    expectArguments(args, 6);
    Rect part{parseCoordinate(args[0], "X0"), parseCoordinate(args[1], "Y0"), parseCoordinate(args[2], "X1"),
              parseCoordinate(args[3], "Y1")};
    ScreenBitmap picture;
    loadFromFile(picture, args[4]);
    // The plain form writes the given rectangle as it is, with nothing printed.
    if (!lossless) {
        saveToFile(*copyPart(picture, part), args[5]);
        return 0;
    }
    // Checked as given, before the edges move.
    std::unique_ptr<CustomBitmap> copy = copyPart(picture, part);
    // Snapping happens only when losslessGrid finds a grid, so any other source keeps the given
    // part. The first copy is kept when snapping changes nothing, which avoids a second copy.
    if (const std::optional<Size> grid = losslessGrid(picture))
        if (const std::optional<Rect> snapped = partOnBlockGrid(part, *grid, Size{picture.width(), picture.height()});
            snapped && *snapped != part) {
            part = *snapped;
            copy = copyPart(picture, part);
        }
    saveToFile(*copy, args[5]);
    // Only a JPEG is written from the source's blocks.
    const std::string ext = fileExtension(args[5]);
    // Only a .jpg or .jpeg output is tested; "lossless=yes" reports partWritableWithoutLoss for
    // the final part, the same rectangle that is printed.
    const bool moved = (ext == "jpg" || ext == "jpeg") && partWritableWithoutLoss(picture, part);
    std::printf("rect=%d,%d,%d,%d lossless=%s\n", part.left, part.top, part.right, part.bottom, moved ? "yes" : "no");
    return 0;
}

const char* const cropHelp =
    R"(Saves the part [X0, X1) x [Y0, Y1) of the picture IN (upright, as it opens) to OUT, pixel
for pixel, in the format OUT's extension names. An empty rectangle, or one that reaches
outside the picture, is refused.

From a JPEG to .jpg or .jpeg the part is written without loss (the file's compressed
blocks are moved, not encoded again) when its top-left corner lies on the block grid of
the upright picture and the turn that makes the picture upright moves no partial block to
the top or left; otherwise it is encoded at the source's quality and chroma subsampling.

--lossless  moves X0 and Y0 left and up to the block grid first (X1 and Y1 stay, so the
            part only grows) and prints the rectangle written:
            "rect=X0,Y0,X1,Y1 lossless=yes|no".
)";

const char* const rotateHelp = R"(Turns the picture IN (upright, as it opens) a quarter turn and saves it to OUT in the
format OUT's extension names. From a JPEG to .jpg or .jpeg the turn moves the file's
compressed blocks without loss when the sides that come to the top and left are whole
blocks; otherwise the turned picture is encoded at the source's quality.
)";

const char* const infoHelp = R"(Prints "WxH empty=yes|no transparent=yes|no": the picture's size as it opens (upright),
whether every pixel is fully transparent, and whether any is not opaque. For a JPEG whose
blocks a save can move without loss (colour or grey, 8 bits) it adds
"jpeg=WxH,MCU=MXxMY,quality=Q,progressive=yes|no": the size and block grid as the file
stores them (before any turn its EXIF asks for), the quality its luminance table
corresponds to on the IJG scale, and whether it is progressive.
)";

// Each registration runs during static initialisation and appends its command to commands() in the
// order of declaration here.
const CommandRegistration
    infoCommand({"info", "info FILE", "print a picture's size and whether it is empty or transparent", info, infoHelp});
const CommandRegistration convertCommand({"convert", "convert IN OUT",
                                          "read a picture and save it in the format OUT's extension names", convert});
const CommandRegistration rotateCommand({"rotate", "rotate left|right IN OUT", "turn a picture by a quarter turn",
                                         rotate, rotateHelp});
const CommandRegistration resampleCommand({"resample", "resample WIDTH HEIGHT IN OUT",
                                           "resize a picture with the fine resampling", resample});
// Both forms of crop under one name.
const std::string bothCropHelps = std::string(cropHelp) + "\n" + batchCropHelp;
// Command keeps only bothCropHelps.c_str(), so the string must live for the whole program. It is
// defined above cropCommand in this file, so it is built before cropCommand copies the pointer.
const CommandRegistration
    cropCommand({"crop", "crop [--lossless] X0 Y0 X1 Y1 IN OUT | crop --ratio A:B [OPTIONS] FILE...",
                 "save a part of a picture, or crop many to one ratio", crop, bothCropHelps.c_str()});

} // namespace

} // namespace ramkor::cli
