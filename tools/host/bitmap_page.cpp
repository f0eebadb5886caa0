#include "tools/host/bitmap_page.h"

#include <netpbm/pbm.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "pipeline/dlrecord.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open the file");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsGzip(const std::vector<uint8_t>& b) { return b.size() >= 2 && b[0] == 0x1F && b[1] == 0x8B; }

std::vector<uint8_t> Gunzip(const std::vector<uint8_t>& in, const std::string& path) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) throw std::runtime_error(path + ": cannot start gzip");
    std::vector<uint8_t> out;
    uint8_t buf[1 << 16];
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    int rc;
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw std::runtime_error(path + ": damaged gzip data");
        }
        out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
        if (out.size() > (size_t{1} << 31)) {
            inflateEnd(&z);
            throw std::runtime_error(path + ": the page is too large");
        }
    } while (rc != Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

// libnetpbm reports errors by a long jump back here; its message is kept.
std::string g_netpbmMessage;
void KeepNetpbmMessage(const char* msg) { g_netpbmMessage = msg; }

// The netpbm calls, in a frame without objects to destroy (the long jump
// skips destructors). Returns false with g_netpbmMessage set on error.
bool ReadPbmStream(FILE* file, BitmapPage* page) {
    jmp_buf jump;
    jmp_buf* saved = nullptr;
    unsigned char* row = nullptr;
    pm_setjmpbufsave(&jump, &saved);
    if (setjmp(jump) != 0) {
        pm_setjmpbuf(saved);
        if (row != nullptr) pbm_freerow_packed(row);
        return false;
    }
    int cols = 0, rows = 0, format = 0;
    pbm_readpbminit(file, &cols, &rows, &format);
    if (cols <= 0 || rows <= 0 || cols > 65535 || rows > 65535) {
        pm_setjmpbuf(saved);
        g_netpbmMessage = "a page of " + std::to_string(cols) + " x " + std::to_string(rows) + " pixels";
        return false;
    }
    page->width = static_cast<uint32_t>(cols);
    page->height = static_cast<uint32_t>(rows);
    page->bits.assign(page->RowBytes() * page->height, 0);
    row = pbm_allocrow_packed(cols);
    for (int y = 0; y < rows; ++y) {
        pbm_readpbmrow_packed(file, row, cols, format);
        pbm_cleanrowend_packed(row, static_cast<unsigned>(cols));
        std::memcpy(page->bits.data() + static_cast<size_t>(y) * page->RowBytes(), row, page->RowBytes());
    }
    pbm_freerow_packed(row);
    pm_setjmpbuf(saved);
    return true;
}

}  // namespace

bool IsBitmapPageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char sig[2] = {};
    in.read(sig, 2);
    if (in.gcount() != 2) return false;
    return (sig[0] == 'P' && (sig[1] == '1' || sig[1] == '4')) || (uint8_t(sig[0]) == 0x1F && uint8_t(sig[1]) == 0x8B);
}

BitmapPage ReadBitmapPage(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFile(path);
    if (IsGzip(bytes)) bytes = Gunzip(bytes, path);
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '1' && bytes[1] != '4'))
        throw std::runtime_error(path + ": not a PBM page (P1 or P4)");
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr) throw std::runtime_error(path + ": cannot read the page");
    static bool initialised = false;
    if (!initialised) {
        pm_init("pelk4", 0);
        pm_setusererrormsgfn(KeepNetpbmMessage);
        initialised = true;
    }
    BitmapPage page;
    g_netpbmMessage.clear();
    bool ok = ReadPbmStream(file, &page);
    std::fclose(file);
    if (!ok) throw std::runtime_error(path + ": " + (g_netpbmMessage.empty() ? "bad PBM data" : g_netpbmMessage));
    return page;
}

namespace {

bool Ink(const BitmapPage& p, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < p.width && y < p.height &&
           (p.bits[static_cast<size_t>(y) * p.RowBytes() + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) != 0;
}

// Bits [left, left + width) of image row y as a row of `bytes` bytes.
void WindowRow(const BitmapPage& p, int64_t left, int64_t y, uint32_t width, uint8_t* out, size_t bytes) {
    std::memset(out, 0, bytes);
    if (y < 0 || y >= p.height) return;
    const uint8_t* row = p.bits.data() + static_cast<size_t>(y) * p.RowBytes();
    if (left % 8 == 0 && left >= 0) {
        const size_t first = static_cast<size_t>(left / 8);
        for (size_t j = 0; j < bytes && first + j < p.RowBytes() && 8 * j < width; ++j) out[j] = row[first + j];
    } else {
        for (uint32_t x = 0; x < width; ++x)
            if (Ink(p, left + x, y)) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    if (width % 8 != 0 && width / 8 < bytes) out[width / 8] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
    for (size_t j = (width + 7) / 8; j < bytes; ++j) out[j] = 0;
}

void Put16(std::vector<uint8_t>& v, uint8_t op, uint16_t value) {
    v.push_back(op);
    v.push_back(static_cast<uint8_t>(value));
    v.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

std::vector<std::vector<uint8_t>> BitmapPageRecords(const BitmapPage& page, int64_t left, int64_t top,
                                                    uint32_t width, uint32_t height, size_t maxChunkBytes) {
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<uint8_t> chunk;
    auto add = [&](const std::vector<uint8_t>& record) {
        if (record.size() > maxChunkBytes) throw std::runtime_error("a display-list record larger than a chunk");
        if (chunk.size() + record.size() > maxChunkBytes) {
            chunks.push_back(std::move(chunk));
            chunk.clear();
        }
        chunk.insert(chunk.end(), record.begin(), record.end());
    };
    // Source copy with the solid black brush.
    add({DL_SetRopBrush, 0xCC, 0x00, 0x00, 0x00, 0x81});

    if (width > 0x7FFF || height > 0x7FFF) throw std::runtime_error("a frame too large for display-list positions");
    const size_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> row(rowBytes + 4);
    // Strips as tall as a record in a chunk allows, at most 128 rows.
    const uint32_t fixed = 3 + 3 + 13;
    for (uint32_t y0 = 0; y0 < height;) {
        // Find the inked columns of the next strip.
        uint32_t strip = 128;
        int64_t minByte = -1, maxByte = -1;
        for (uint32_t r = 0; r < strip && y0 + r < height; ++r) {
            WindowRow(page, left, top + y0 + r, width, row.data(), rowBytes);
            for (size_t j = 0; j < rowBytes; ++j) {
                if (row[j] == 0) continue;
                if (minByte < 0 || static_cast<int64_t>(j) < minByte) minByte = static_cast<int64_t>(j);
                if (static_cast<int64_t>(j) > maxByte) maxByte = static_cast<int64_t>(j);
            }
        }
        if (minByte < 0) {
            y0 += strip;
            continue;
        }
        // Whole 32-bit words of the inked columns.
        const uint32_t x0 = static_cast<uint32_t>(minByte / 4 * 32);
        const uint32_t x1 = std::min<uint32_t>(width, static_cast<uint32_t>((maxByte / 4 + 1) * 32));
        const uint32_t bitmapWidth = x1 - x0;
        const size_t stride = (bitmapWidth + 31) / 32 * 4;
        while (strip > 1 && fixed + strip * stride > maxChunkBytes) strip /= 2;
        strip = std::min(strip, height - y0);
        std::vector<uint8_t> rec;
        Put16(rec, DL_SetY, static_cast<uint16_t>(y0));
        Put16(rec, DL_SetX, static_cast<uint16_t>(x0));
        rec.push_back(DL_Bitmap);
        rec.push_back(0);  // no left skip
        rec.insert(rec.end(), 3, 0);
        rec.push_back(static_cast<uint8_t>(strip));
        rec.push_back(static_cast<uint8_t>(strip >> 8));
        rec.push_back(static_cast<uint8_t>(bitmapWidth));
        rec.push_back(static_cast<uint8_t>(bitmapWidth >> 8));
        rec.insert(rec.end(), 4, 0);
        std::vector<uint8_t> srow(stride);
        for (uint32_t r = 0; r < strip; ++r) {
            WindowRow(page, left + x0, top + y0 + r, bitmapWidth, srow.data(), stride);
            rec.insert(rec.end(), srow.begin(), srow.end());
        }
        add(rec);
        y0 += strip;
    }
    if (!chunk.empty()) chunks.push_back(std::move(chunk));
    return chunks;
}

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
