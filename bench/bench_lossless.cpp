// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG saves without loss. A 6000 x 4000 camera-like JPEG (quality 92, 4:2:0) is made once
// with plain libjpeg-turbo and opened as the editor holds it; a quarter turn of the held
// picture and its save to .jpg, which moves the file's blocks, is set against what a
// program without that has to do: decode the file, turn the pixels and encode them again,
// all through plain libjpeg-turbo. The size of our turned file is set against jpegtran's
// for the same turn.
#include "bench_main.h"
#include "bench_photo.h"

#include "picture_io/picture_file.h"
#include "raster/core/bitmap.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

namespace {

using ramkor::ScreenBitmap;

constexpr int Width = 6000;
constexpr int Height = 4000;
constexpr int Quality = 92;

std::vector<unsigned char> readAll(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& name, const unsigned char* data, std::size_t size)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// BGRA rows top-down into a JPEG in memory, plain libjpeg-turbo.
std::vector<unsigned char> encode(const unsigned char* pixels, int width, int height)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, Quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + std::size_t{c.next_scanline} * std::size_t(width) * 4);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<unsigned char> out(mem, mem + size);
    std::free(mem);
    return out;
}

struct Files {
    std::filesystem::path folder;
    std::string photo;
    std::unique_ptr<ScreenBitmap> held;

    Files()
    {
        folder = std::filesystem::temp_directory_path() / ("ramkor-bench-lossless-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        photo = (folder / "camera.jpg").string();
        const auto picture = ramkor::bench::shadedPhoto(Width, Height);
        std::vector<unsigned char> rows(std::size_t{Width} * Height * 4);
        for (int y = 0; y < Height; ++y)
            std::memcpy(rows.data() + std::size_t(y) * Width * 4, picture->scanline(y), std::size_t{Width} * 4);
        const std::vector<unsigned char> jpeg = encode(rows.data(), Width, Height);
        writeAll(photo, jpeg.data(), jpeg.size());
        held = std::make_unique<ScreenBitmap>();
        ramkor::loadFromFile(*held, photo);
    }
    ~Files() { std::filesystem::remove_all(folder); }
};

Files& files()
{
    static Files f;
    return f;
}

// The editor's turn of the held picture, then Save to .jpg.
void BM_TurnSave_Ours(benchmark::State& state)
{
    const std::string out = (files().folder / "ours.jpg").string();
    for (auto _ : state) {
        const auto turned = files().held->rotatedClockwise();
        ramkor::saveToFile(*turned, out);
    }
    const double ours = static_cast<double>(std::filesystem::file_size(out));
    // jpegtran's file for the same turn, for the sizes' ratio.
    const std::string peer = (files().folder / "jpegtran.jpg").string();
    const std::string command =
        "jpegtran -copy none -perfect -rotate 90 '" + files().photo + "' > '" + peer + "' 2>/dev/null";
    if (std::system(command.c_str()) == 0 && ours > 0)
        ramkor::bench::setValueRatio("jpeg_lossless_size_vs_jpegtran",
                                     static_cast<double>(std::filesystem::file_size(peer)) / ours);
}

// Plain libjpeg-turbo: the file decoded to BGRA, turned a quarter clockwise, encoded at the
// file's quality, written out.
void BM_DecodeTurnEncode_Libjpeg(benchmark::State& state)
{
    const std::string out = (files().folder / "peer.jpg").string();
    std::vector<unsigned char> decoded(std::size_t{Width} * Height * 4);
    std::vector<unsigned char> turned(decoded.size());
    for (auto _ : state) {
        const std::vector<unsigned char> bytes = readAll(files().photo);
        jpeg_decompress_struct in{};
        jpeg_error_mgr err{};
        in.err = jpeg_std_error(&err);
        jpeg_create_decompress(&in);
        jpeg_mem_src(&in, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&in, TRUE);
        in.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&in);
        while (in.output_scanline < in.output_height) {
            JSAMPROW row = decoded.data() + std::size_t{in.output_scanline} * Width * 4;
            jpeg_read_scanlines(&in, &row, 1);
        }
        jpeg_finish_decompress(&in);
        jpeg_destroy_decompress(&in);
        // (x, y) goes to (H-1-y, x) of the Height x Width picture.
        const auto* source = reinterpret_cast<const std::uint32_t*>(decoded.data());
        auto* target = reinterpret_cast<std::uint32_t*>(turned.data());
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                target[std::size_t(x) * Height + std::size_t(Height - 1 - y)] = source[std::size_t(y) * Width + x];
        const std::vector<unsigned char> jpeg = encode(turned.data(), Height, Width);
        writeAll(out, jpeg.data(), jpeg.size());
    }
}

BENCHMARK(BM_TurnSave_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_DecodeTurnEncode_Libjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3);

RAMKOR_RATIO("jpeg_turn_save_vs_decode_encode", "BM_TurnSave_Ours/min_time:1.000/repeats:3/real_time",
             "BM_DecodeTurnEncode_Libjpeg/min_time:1.000/repeats:3/real_time");

} // namespace

RAMKOR_BENCH_MAIN()
