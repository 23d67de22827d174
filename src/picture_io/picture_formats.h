// SPDX-License-Identifier: GPL-3.0-or-later
// The picture-file registry: which format is read and written by which codec, in the
// order in which a file's extension and content are tried; and the list of picture
// formats that the open and save dialogs offer.
#pragma once

#include "picture_io/codec/codec.h"

#include <memory>
#include <string>
#include <vector>

namespace ramkor {

using ReaderFactory = std::unique_ptr<codec::ImageReader> (*)();
using WriterFactory = std::unique_ptr<codec::ImageWriter> (*)();

struct ImageHandler {
    std::string typeName;
    std::string extensions; // lower case, without dots, separated by ";"
    ReaderFactory reader = nullptr;
    WriterFactory writer = nullptr;
    // False for the formats added beyond the eleven first entries: a file name without an
    // extension stays written as XPM by the last of those.
    bool writesNamesWithoutExtension = true;
    // The reader runs a picture library over the file's bytes, so it reads in the
    // confined decoding process (decoding_process.h).
    bool readsInDecoder = false;
};

class ImageHandlerRegistry {
  public:
    // A new type name goes at the end; a type name already present (in any case) gets
    // the missing reader or writer filled in.
    void registerReader(const std::string& typeName, const std::string& extensions, ReaderFactory reader);
    void registerWriter(const std::string& typeName, const std::string& extensions, WriterFactory writer);

    const std::vector<ImageHandler>& handlers() const { return m_handlers; }
    void readInDecoder(const std::string& typeName) { entry(typeName, "").readsInDecoder = true; }
    void refuseNamesWithoutExtension(const std::string& typeName)
    {
        entry(typeName, "").writesNamesWithoutExtension = false;
    }

    // True when ext (without its dot, lower case) selects the entry: "ext;" occurs in
    // "extensions;". An empty ext selects every entry.
    static bool matches(const ImageHandler& handler, const std::string& ext);

  private:
    ImageHandler& entry(const std::string& typeName, const std::string& extensions);

    std::vector<ImageHandler> m_handlers;
};

// The program's registry, built on first use.
const ImageHandlerRegistry& imageHandlers();

struct PictureFormat {
    std::string description;
    std::vector<std::string> extensions; // lower case, without dots
    bool canRead = false;
    bool canWrite = false;
};

// The formats for the open and save dialogs, "Animated GIF" last.
std::vector<PictureFormat> pictureFormats();

// The extension of a file name without its dot, in lower case; "" when it has none.
std::string fileExtension(const std::string& fileName);

} // namespace ramkor
