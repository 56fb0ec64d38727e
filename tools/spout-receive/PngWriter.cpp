/*
 * Hands the frame's BGRA pixels to libpng's simplified write API, with rows four bytes per pixel
 * wide; on failure libpng's own message goes into error.
 */
#include "PngWriter.h"

#include <png.h>

bool writePng(const SpoutFrame& frame, const std::string& path, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = frame.width;
    image.height = frame.height;
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, frame.pixels.data(), png_int_32(frame.width * 4), nullptr)) {
        error = "cannot write \"" + path + "\": " + image.message;
        return false;
    }
    return true;
}
