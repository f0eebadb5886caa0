/*
 * Writes a one-bit page bitmap as a binary PBM or an 8-bit grey PNG, both through OutputFile, so a
 * failed page does not replace an existing regular file. The bitmap holds rows padded to whole
 * bytes, leftmost pixel in the highest bit, with a set bit meaning black; it must hold height such
 * rows. PBM uses that layout itself, while PNG rows are expanded one by one and reach the output
 * through libpng's write callback. Failures leave as std::runtime_error.
 */
#include "tools/host/page_writers.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

#include "tools/host/output_file.h"

namespace {

void Finish(OutputFile& out) {
    std::string error;
    if (!out.Commit(&error)) throw std::runtime_error(error);
}

void Open(OutputFile& out, const std::string& path) {
    std::string error;
    if (!out.Open(path, &error)) throw std::runtime_error(error);
}

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
    // png_error does not return: it jumps back to the setjmp in WritePngRows, leaving the reason
    // in the OutputFile.
    if (!static_cast<OutputFile*>(png_get_io_ptr(png))->Write(data, n)) png_error(png, "write failed");
}

// Nothing to do, as Commit flushes the buffer.
void PngFlush(png_structp) {}

// Writes the page a row at a time: the grey row is all the memory it takes.
// False when libpng fails (an error the output's Commit then names).
bool WritePngRows(OutputFile& out, uint32_t width, uint32_t height, const std::vector<uint8_t>& bits,
                  std::vector<uint8_t>& grey) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // Errors in the libpng calls below land here a second time, with setjmp returning nonzero. The
    // jump runs no destructors, which is why the grey row belongs to the caller.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    const size_t rowBytes = (width + 7) / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bits.data() + y * rowBytes;
        // For x = 10 this tests byte 1 with mask 0x20; a set bit becomes 0 (black), a clear one
        // 255.
        for (uint32_t x = 0; x < width; ++x) grey[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
        png_write_row(png, grey.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void WritePbmFile(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bits) {
    OutputFile out;
    Open(out, path);
    out.Write("P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n");
    out.Write(bits.data(), (width + 7) / 8 * size_t{height});
    Finish(out);
}

void WritePngFile(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bits) {
    // Tested before Open, so a refused size touches no file.
    if (width == 0 || height == 0 || width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX)
        throw std::runtime_error(path + ": a PNG cannot hold a page of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels");
    OutputFile out;
    Open(out, path);
    std::vector<uint8_t> grey(width);
    if (!WritePngRows(out, width, height, bits, grey)) {
        std::string error;
        // After a failed write, Commit is certain to fail and supplies the system's reason. If
        // libpng failed by itself, Commit could succeed and put a truncated image in place, so the
        // output is discarded instead.
        if (out.Failed() && !out.Commit(&error)) throw std::runtime_error(error);
        out.Discard();
        throw std::runtime_error("cannot write " + path + " (the PNG encoder failed)");
    }
    Finish(out);
}
