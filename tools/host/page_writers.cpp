#include "tools/host/page_writers.h"

#include <png.h>

#include <fstream>
#include <stdexcept>

void WritePbmFile(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bits) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P4\n" << width << " " << height << "\n";
    out.write(reinterpret_cast<const char*>(bits.data()), static_cast<std::streamsize>((width + 7) / 8 * size_t{height}));
    if (!out) throw std::runtime_error(path + ": cannot write the page");
}

void WritePngFile(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bits) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
    const size_t rowBytes = (width + 7) / 8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            grey[static_cast<size_t>(y) * width + x] = (bits[y * rowBytes + x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
    if (!png_image_write_to_file(&image, path.c_str(), 0, grey.data(), static_cast<png_int_32>(width), nullptr))
        throw std::runtime_error(path + ": cannot write the PNG (" + image.message + ")");
}
