/*
 * Moves 1-bit pages between files and the display list. On the way in, a file is loaded whole,
 * unpacked if gzip'd, and given to libnetpbm as a memory stream that fills a BitmapPage with
 * packed rows. On the way to the frame, a Window maps frame pixels back to image pixels, and its
 * rows are cut into strips whose records are gathered into chunks of bounded size. The two writers
 * take packed rows directly. g_netpbmMessage carries libnetpbm's error text from its callback to
 * ReadBitmapPage.
 */
#include "tools/host/bitmap_page.h"

#include <netpbm/pbm.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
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
    // Window bits of 15 plus 16 make zlib expect a gzip header and trailer instead of zlib's own.
    if (inflateInit2(&z, 15 + 16) != Z_OK) throw std::runtime_error(path + ": cannot start gzip");
    std::vector<uint8_t> out;
    uint8_t buf[1 << 16];
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    int rc;
    // Each turn drains up to 64 KiB of output. Input that stops short of the gzip trailer ends in
    // Z_BUF_ERROR once inflate can make no progress, so it takes the damaged-data branch and does
    // not loop for ever.
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw std::runtime_error(path + ": damaged gzip data");
        }
        out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
        // Tested after each append, so a small file that expands enormously is stopped within one
        // buffer of 2 GiB. inflateEnd comes before the throw because z has no destructor to free
        // its state.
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
    // Installs this frame's jump buffer and remembers the previous one. Each way out below puts
    // the saved one back; otherwise a later libnetpbm error would jump into a frame that has
    // already returned.
    pm_setjmpbufsave(&jump, &saved);
    if (setjmp(jump) != 0) {
        pm_setjmpbuf(saved);
        if (row != nullptr) pbm_freerow_packed(row);
        return false;
    }
    int cols = 0, rows = 0, format = 0;
    pbm_readpbminit(file, &cols, &rows, &format);
    // Checked before the allocation that depends on these header values. At the limit, 65535
    // columns take 8192 bytes a row.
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
        // Clears the unused low bits of the last byte: 10 columns take 2 bytes, and the final 6
        // bits become 0 whatever the file held there.
        pbm_cleanrowend_packed(row, static_cast<unsigned>(cols));
        std::memcpy(page->bits.data() + static_cast<size_t>(y) * page->RowBytes(), row, page->RowBytes());
    }
    pbm_freerow_packed(row);
    pm_setjmpbuf(saved);
    return true;
}

}  // namespace

// A file that cannot be opened or has fewer than two bytes gives false, not an exception. For gzip
// only the outer signature is seen, so ReadBitmapPage may still refuse the unpacked contents.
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
    // The stream reads from the vector's own memory, so bytes must stay alive and unresized until
    // fclose.
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr) throw std::runtime_error(path + ": cannot read the page");
    static bool initialised = false;
    if (!initialised) {
        pm_init("pelk4", 0);
        pm_setusererrormsgfn(KeepNetpbmMessage);
        initialised = true;
    }
    BitmapPage page;
    // Keeps an earlier page's message from being reported for this one; if libnetpbm leaves none,
    // the fallback text below is used.
    g_netpbmMessage.clear();
    bool ok = ReadPbmStream(file, &page);
    std::fclose(file);
    if (!ok) throw std::runtime_error(path + ": " + (g_netpbmMessage.empty() ? "bad PBM data" : g_netpbmMessage));
    return page;
}

namespace {

// The frame's view of the window: image pixel (left + x / scale, top + y / scale).
struct Window {
    const BitmapPage& page;
    // Signed, because the window may begin left of or above the image; Row yields white there.
    int64_t left, top;
    uint32_t scale;
    uint32_t width, height;  // in frame pixels

    // Frame row y, pixels [x0, x0 + n), into `bytes` bytes (zero beyond n).
    void Row(uint32_t y, uint32_t x0, uint32_t n, uint8_t* out, size_t bytes) const {
        std::memset(out, 0, bytes);
        const int64_t iy = top + y / scale;
        if (iy < 0 || iy >= page.height) return;
        const uint8_t* row = page.bits.data() + static_cast<size_t>(iy) * page.RowBytes();
        const int64_t ix0 = left + x0 / scale;
        if (scale == 1) {
            // Whole bytes shifted into place: bit i of the window is image bit ix0 + i.
            const int64_t rowBytes = static_cast<int64_t>(page.RowBytes());
            auto at = [&](int64_t i) -> uint32_t { return i >= 0 && i < rowBytes ? row[i] : 0; };
            // Division rounding down, also for negative ix0, so that m lies in 0 .. 7. With ix0 =
            // -3, q is -1 and m is 5: the first output byte is row[0] shifted right by 3, which
            // puts three white pixels before the image.
            const int64_t q = ix0 >= 0 ? ix0 / 8 : -((-ix0 + 7) / 8);
            const uint32_t m = static_cast<uint32_t>(ix0 - 8 * q);
            const size_t n8 = std::min<size_t>((n + 7) / 8, bytes);
            for (size_t j = 0; j < n8; ++j)
                out[j] = static_cast<uint8_t>(((at(q + j) << 8 | at(q + j + 1)) << m) >> 8);
            // Pixels past the image's right edge are white.
            const int64_t imageEnd = static_cast<int64_t>(page.width) - ix0;  // window pixels inside the image
            // Also trims to n. An image 10 pixels wide with ix0 = 0 and n = 32 gives keep = 10,
            // and bits 10 .. 31 are cleared.
            const int64_t keep = std::min<int64_t>(n, std::max<int64_t>(0, imageEnd));
            for (int64_t x = keep; x < static_cast<int64_t>(8 * n8); ++x)
                out[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
            return;
        }
        for (uint32_t x = 0; x < n; ++x) {
            // x0 is added before the division to keep the phase of the enlarged pixels. At scale 3
            // and x0 = 32, x = 0 reads image column 10 and x = 1 already reads column 11.
            const int64_t ix = left + (x0 + x) / scale;
            if (ix >= 0 && ix < page.width && (row[ix / 8] & (0x80 >> (ix % 8))) != 0)
                out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
};

// Appends an op byte and a 16-bit operand, low byte first: 0x0120 becomes 0x20, 0x01.
void Put16(std::vector<uint8_t>& v, uint8_t op, uint16_t value) {
    v.push_back(op);
    v.push_back(static_cast<uint8_t>(value));
    v.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

std::vector<std::vector<uint8_t>> BitmapPageRecords(const BitmapPage& page, int64_t left, int64_t top,
                                                    uint32_t width, uint32_t height, uint32_t scale,
                                                    size_t maxChunkBytes) {
    if (scale == 0) scale = 1;
    // Multiplied in 64 bits so that a large scale cannot wrap round and slip under the limit
    // below.
    const uint64_t frameWidth = uint64_t{width} * scale, frameHeight = uint64_t{height} * scale;
    if (frameWidth > 0x7FFF || frameHeight > 0x7FFF)
        throw std::runtime_error("a page of " + std::to_string(frameWidth) + " x " + std::to_string(frameHeight) +
                                 " pixels passes the display list's positions");
    const Window win{page, left, top, scale, static_cast<uint32_t>(frameWidth), static_cast<uint32_t>(frameHeight)};
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<uint8_t> chunk;
    // A record is never split: when it does not fit behind the current contents, the chunk is
    // closed and a new one begun. One that would not fit even an empty chunk throws.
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

    const size_t rowBytes = (win.width + 7) / 8;
    std::vector<uint8_t> row(rowBytes);
    const uint32_t fixed = 3 + 3 + 13;  // DL_SetY, DL_SetX, the bitmap record's header
    for (uint32_t y0 = 0; y0 < win.height;) {
        // The inked columns of the next strip of up to 128 rows.
        uint32_t strip = std::min<uint32_t>(128, win.height - y0);
        // The range of byte columns holding ink, over all rows of the strip; -1 means that no ink
        // was found, and such a strip emits nothing.
        int64_t minByte = -1, maxByte = -1;
        for (uint32_t r = 0; r < strip; ++r) {
            win.Row(y0 + r, 0, win.width, row.data(), rowBytes);
            for (size_t j = 0; j < rowBytes; ++j) {
                if (row[j] == 0) continue;
                if (minByte < 0) minByte = static_cast<int64_t>(j);
                minByte = std::min<int64_t>(minByte, static_cast<int64_t>(j));
                maxByte = std::max<int64_t>(maxByte, static_cast<int64_t>(j));
            }
        }
        if (minByte < 0) {
            y0 += strip;
            continue;
        }
        // Whole 32-bit words of the inked columns; strips short enough for a chunk.
        const uint32_t x0 = static_cast<uint32_t>(minByte / 4 * 32);
        // Inked bytes 5 .. 9 give x0 = 32 and an end of 96. The end is held to the frame's width,
        // so in a frame 90 wide the bitmap is 58 pixels wide, yet its stride is still 8 bytes.
        const uint32_t x1 = std::min<uint32_t>(win.width, static_cast<uint32_t>((maxByte / 4 + 1) * 32));
        const uint32_t bitmapWidth = x1 - x0;
        // The strip is then halved until its record fits. With a stride of 300 and chunks of 20000
        // bytes, 128 rows need 38419 bytes and 64 rows need 19219. If a single row is still too
        // large, add throws.
        const size_t stride = (bitmapWidth + 31) / 32 * 4;
        while (strip > 1 && fixed + strip * stride > maxChunkBytes) strip /= 2;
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
        // Row zeroes the whole stride first, so the padding up to the 32-bit word is white.
        std::vector<uint8_t> srow(stride);
        for (uint32_t r = 0; r < strip; ++r) {
            win.Row(y0 + r, x0, bitmapWidth, srow.data(), stride);
            rec.insert(rec.end(), srow.begin(), srow.end());
        }
        add(rec);
        // Advances by the strip as emitted. Rows cut off by the halving are scanned again on the
        // next turn and get column bounds of their own.
        y0 += strip;
    }
    // The brush record is added unconditionally, so even a blank window returns one chunk, of 6
    // bytes.
    if (!chunk.empty()) chunks.push_back(std::move(chunk));
    return chunks;
}

// Raw PBM uses the same row packing and polarity, so the bits go out unchanged. The vector must
// hold (width + 7) / 8 * height bytes.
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
    // One byte a pixel, about eight times the packed size, since the image is declared as 8-bit
    // grey. The polarity turns over here: a set bit becomes 0, black.
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
    const size_t rowBytes = (width + 7) / 8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            grey[static_cast<size_t>(y) * width + x] = (bits[y * rowBytes + x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
    if (!png_image_write_to_file(&image, path.c_str(), 0, grey.data(), static_cast<png_int_32>(width), nullptr))
        throw std::runtime_error(path + ": cannot write the PNG (" + image.message + ")");
}
