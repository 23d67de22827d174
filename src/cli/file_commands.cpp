// The picture-file commands: info, convert, rotate, resample and crop.
#include "cli/batch_crop.h"
#include "cli/command.h"
#include "picture_io/picture_file.h"

#include "raster/core/bitmap.h"

#include <charconv>
#include <cstdio>

namespace ramkor::cli {

namespace {

void expectArguments(std::span<const std::string> args, std::size_t count)
{
    if (args.size() != count)
        throw UsageError("expected " + std::to_string(count) + " arguments, got " + std::to_string(args.size()));
}

// A picture side: a whole number of pixels, at least one.
std::int32_t parseSize(const std::string& text, const char* what)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        throw UsageError(std::string(what) + " must be a whole number of pixels, at least 1, not \"" + text + "\"");
    return value;
}

std::int32_t parseCoordinate(const std::string& text, const char* what)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError(std::string(what) + " must be a whole number of pixels, not \"" + text + "\"");
    return value;
}

int info(std::span<const std::string> args)
{
    expectArguments(args, 1);
    ScreenBitmap picture;
    loadFromFile(picture, args[0]);
    std::printf("%dx%d empty=%s transparent=%s\n", picture.width(), picture.height(), picture.isEmpty() ? "yes" : "no",
                picture.hasTransparentPixels() ? "yes" : "no");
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
    const bool left = args[0] == "left";
    if (!left && args[0] != "right")
        throw UsageError("the direction is left or right, not \"" + args[0] + "\"");
    ScreenBitmap picture;
    loadFromFile(picture, args[1]);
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

int crop(std::span<const std::string> args)
{
    if (!args.empty() && args[0].starts_with("--"))
        return batchCrop(args);
    expectArguments(args, 6);
    const Rect part{parseCoordinate(args[0], "X0"), parseCoordinate(args[1], "Y0"), parseCoordinate(args[2], "X1"),
                    parseCoordinate(args[3], "Y1")};
    ScreenBitmap picture;
    loadFromFile(picture, args[4]);
    saveToFile(*copyPart(picture, part), args[5]);
    return 0;
}

const CommandRegistration infoCommand({"info", "info FILE",
                                       "print a picture's size and whether it is empty or transparent", info});
const CommandRegistration convertCommand({"convert", "convert IN OUT",
                                          "read a picture and save it in the format OUT's extension names", convert});
const CommandRegistration rotateCommand({"rotate", "rotate left|right IN OUT", "turn a picture by a quarter turn",
                                         rotate});
const CommandRegistration resampleCommand({"resample", "resample WIDTH HEIGHT IN OUT",
                                           "resize a picture with the fine resampling", resample});
const CommandRegistration cropCommand({"crop", "crop X0 Y0 X1 Y1 IN OUT | crop --ratio A:B [OPTIONS] FILE...",
                                       "save a part of a picture, or crop many to one ratio", crop, cropHelp});

} // namespace

} // namespace ramkor::cli
