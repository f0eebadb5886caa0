#include "source/image_file.h"

#include <png.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The largest page image taken: 32767 pixels a side (more than any paper
// holds at the highest resolution). The memory of a page is given to it as
// its data arrives, never on the word of its header alone.
constexpr uint32_t kMaxSide = 32767;

struct GzCloser {
    void operator()(gzFile f) const { gzclose(f); }
};
using Gz = std::unique_ptr<std::remove_pointer_t<gzFile>, GzCloser>;

SourceStatus Bad(const std::string& name, const std::string& what) {
    return SourceStatus::Fail(SourceCode::BadInput, name + ": " + what);
}

// Reads from the (maybe gzip'd) file: what is left of the header buffer first.
struct Reader {
    gzFile file;
    std::vector<uint8_t> head;
    size_t pos = 0;

    bool Fill() {
        if (pos < head.size()) return true;
        head.resize(4096);
        const int n = gzread(file, head.data(), static_cast<unsigned>(head.size()));
        head.resize(n > 0 ? size_t(n) : 0);
        pos = 0;
        return !head.empty();
    }
    int Peek() { return Fill() ? head[pos] : -1; }
    int Get() { return Fill() ? head[pos++] : -1; }
    // Exactly n bytes into out; false when the file ends first.
    bool Read(uint8_t* out, size_t n) {
        const size_t have = std::min(n, head.size() - pos);
        std::memcpy(out, head.data() + pos, have);
        pos += have;
        out += have;
        n -= have;
        while (n > 0) {
            const unsigned part = static_cast<unsigned>(std::min<size_t>(n, 1u << 30));
            const int got = gzread(file, out, part);
            if (got <= 0) return false;
            out += got;
            n -= size_t(got);
        }
        return true;
    }
    // A header number: white space and '#' comments skipped.
    bool Number(uint32_t* v) {
        int c = Get();
        for (;;) {
            while (c >= 0 && std::isspace(c)) c = Get();
            if (c != '#') break;
            while (c >= 0 && c != '\n') c = Get();
        }
        if (c < 0 || !std::isdigit(c)) return false;
        uint64_t x = 0;
        while (c >= 0 && std::isdigit(c)) {
            x = x * 10 + uint64_t(c - '0');
            if (x > 0xFFFFFFFFu) return false;
            if (!std::isdigit(Peek())) break;
            c = Get();
        }
        *v = uint32_t(x);
        return true;
    }
};

uint8_t Scale(uint32_t v, uint32_t maxval) { return uint8_t((uint64_t(std::min(v, maxval)) * 255 + maxval / 2) / maxval); }

// Rows are added to the image as their data arrives, so that a header
// cannot claim memory its data does not bring.
uint8_t* AddRow(PageImage* image, uint8_t fill) {
    image->pixels.resize(image->pixels.size() + image->stride, fill);
    return image->pixels.data() + image->pixels.size() - image->stride;
}

// The header of a PBM or PGM file after its magic number.
SourceStatus NetpbmHeader(Reader& r, char kind, const std::string& name, uint32_t* w, uint32_t* h, uint32_t* maxval) {
    const bool bitmap = kind == '1' || kind == '4';
    *maxval = 1;
    if (!r.Number(w) || !r.Number(h) || (!bitmap && !r.Number(maxval)))
        return Bad(name, std::string("malformed ") + (bitmap ? "PBM" : "PGM") + " header");
    if (*w == 0 || *h == 0 || *w > kMaxSide || *h > kMaxSide)
        return Bad(name, "a page of " + std::to_string(*w) + " x " + std::to_string(*h) + " pixels (at most " +
                             std::to_string(kMaxSide) + " a side)");
    if (*maxval == 0 || *maxval > 65535) return Bad(name, "PGM maximum value out of range");
    return {};
}

std::string EndsEarly(const std::string& name, char kind) {
    return name + ": the " + (kind == '1' || kind == '4' ? "PBM" : "PGM") + " data ends early";
}

// Binary samples of one byte (raw PBM, PGM up to 255) are read as they are.
bool ByteSamples(char kind, uint32_t maxval) { return kind == '4' || (kind == '5' && maxval < 256); }

// Rows of byte samples as read: the PBM padding bits made white, PGM
// samples scaled to 255.
void FixRows(uint8_t* rows, size_t stride, uint32_t count, char kind, uint32_t w, uint32_t maxval) {
    if (kind == '4' && w % 8) {
        const uint8_t mask = static_cast<uint8_t>(0xFF00 >> (w % 8));
        const size_t last = PackedRowBytes(PixelFormat::Bits1, w) - 1;
        for (uint32_t y = 0; y < count; ++y) rows[size_t{y} * stride + last] &= mask;
    } else if (kind == '5' && maxval != 255) {
        for (uint32_t y = 0; y < count; ++y)
            for (uint32_t x = 0; x < w; ++x) rows[size_t{y} * stride + x] = Scale(rows[size_t{y} * stride + x], maxval);
    }
}

SourceStatus ReadNetpbm(Reader& r, char kind, const std::string& name, PageImage* image) {
    const bool bitmap = kind == '1' || kind == '4';
    uint32_t w = 0, h = 0, maxval = 1;
    if (SourceStatus st = NetpbmHeader(r, kind, name, &w, &h, &maxval); !st.ok()) return st;
    *image = PageImage{};
    image->width = w;
    image->height = h;
    image->format = bitmap ? PixelFormat::Bits1 : PixelFormat::Grey8;
    image->stride = PackedRowBytes(image->format, w);
    const std::string ends = EndsEarly(name, kind);
    const auto early = [&] {
        *image = PageImage{};
        return SourceStatus::Fail(SourceCode::BadInput, ends);
    };
    if (ByteSamples(kind, maxval)) {
        r.Get();  // the one white-space byte before the samples
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* row = AddRow(image, 0);
            if (!r.Read(row, image->stride)) return early();
            FixRows(row, image->stride, 1, kind, w, maxval);
        }
        return {};
    }
    if (kind == '5') {  // 16-bit samples, most significant byte first
        r.Get();
        std::vector<uint8_t> samples(size_t{w} * 2);
        for (uint32_t y = 0; y < h; ++y) {
            if (!r.Read(samples.data(), samples.size())) return early();
            uint8_t* row = AddRow(image, 0);
            for (uint32_t x = 0; x < w; ++x) row[x] = Scale(uint32_t(samples[2 * x] << 8 | samples[2 * x + 1]), maxval);
        }
        return {};
    }
    // Plain forms: one number (P2) or one digit (P1) a pixel.
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = AddRow(image, kind == '2' ? 0xFF : 0x00);
        for (uint32_t x = 0; x < w; ++x) {
            if (kind == '2') {
                uint32_t v = 0;
                if (!r.Number(&v)) return early();
                row[x] = Scale(v, maxval);
                continue;
            }
            int c = r.Get();
            while (c >= 0 && (std::isspace(c) || c == '#')) {
                if (c == '#')
                    while (c >= 0 && c != '\n') c = r.Get();
                c = r.Get();
            }
            if (c != '0' && c != '1') return early();
            if (c == '1') row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return {};
}

uint32_t BE32At(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Bytes of a PNG's image data before compression (filter bytes included):
// what its header promises, 0 for a header that is not a PNG's.
uint64_t PngRawBytes(const uint8_t* ihdr) {
    const uint64_t w = BE32At(ihdr), h = BE32At(ihdr + 4);
    const unsigned depth = ihdr[8], colour = ihdr[9];
    const unsigned channels = colour == 0 || colour == 3 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : colour == 6 ? 4 : 0;
    if (channels == 0 || depth == 0 || depth > 16) return 0;
    return h * (1 + (w * channels * depth + 7) / 8);
}

// The image data (IDAT) bytes of a whole PNG, its chunks walked; chunks cut
// short by the end of the file count as far as they go.
uint64_t PngImageDataBytes(const std::vector<uint8_t>& png) {
    uint64_t total = 0;
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint64_t length = BE32At(png.data() + at);
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0)
            total += std::min<uint64_t>(length, png.size() - (at + 8));
        at += 12 + length;
        if (at < 12 + length) break;  // wrapped
    }
    return total;
}

SourceStatus ReadPng(Reader& r, const std::string& name, PageImage* image) {
    // The header first: the size it gives bounds what is read (a gzip'd
    // file is inflated no further than a PNG of that size can need).
    std::vector<uint8_t> bytes(33);
    if (!r.Read(bytes.data(), bytes.size()) || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return Bad(name, "not a readable PNG: no image header");
    const uint32_t w = BE32At(bytes.data() + 16), h = BE32At(bytes.data() + 20);
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide)
        return Bad(name, "a PNG of " + std::to_string(w) + " x " + std::to_string(h) + " pixels (at most " +
                             std::to_string(kMaxSide) + " a side)");
    const uint64_t raw = PngRawBytes(bytes.data() + 16);
    if (raw == 0) return Bad(name, "not a readable PNG: a bad image header");
    // Deflate's stored blocks add 5 bytes in 65535; other chunks get 16 MiB;
    // and no file is larger than the largest grey page it can make.
    const uint64_t slack = uint64_t{16} << 20;
    const uint64_t most = std::min(raw + raw / 1024, uint64_t{kMaxSide} * kMaxSide) + slack;
    bytes.insert(bytes.end(), r.head.begin() + long(r.pos), r.head.end());
    r.pos = r.head.size();
    uint8_t buf[1 << 16];
    for (int n; (n = gzread(r.file, buf, sizeof buf)) > 0;) {
        bytes.insert(bytes.end(), buf, buf + n);
        if (bytes.size() > most) return Bad(name, "the PNG file is larger than a PNG of its size can be");
    }
    // Deflate packs at most 1032 bytes into one: image data that could not
    // hold the rows the header promises is refused before the page is made.
    const uint64_t data = PngImageDataBytes(bytes);
    if (data * 1032 + 64 < raw)
        return Bad(name, "the PNG data ends early (" + std::to_string(data) + " bytes of image data for " +
                             std::to_string(w) + " x " + std::to_string(h) + " pixels)");
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return Bad(name, std::string("not a readable PNG: ") + png.message);
    png.format = PNG_FORMAT_GRAY;  // colour by luminance, alpha composed on the background
    image->Reset(png.width, png.height, PixelFormat::Grey8);
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&png, &white, image->pixels.data(), int32_t(image->stride), nullptr)) {
        *image = PageImage{};
        return Bad(name, std::string("cannot decode the PNG: ") + png.message);
    }
    return {};
}

SourceStatus ReadFrom(gzFile file, const std::string& name, PageImage* image) {
    if (file == nullptr) return Bad(name, "cannot open the file");
    Reader r{file, {}, 0};
    uint8_t sig[8] = {};
    const int c0 = r.Get(), c1 = r.Peek();
    if (c0 == 'P' && c1 >= '1' && c1 <= '5' && c1 != '3') {
        r.Get();
        return ReadNetpbm(r, char(c1), name, image);
    }
    if (c0 == 0x89) {
        r.pos = 0;
        if (r.head.size() >= 8) std::memcpy(sig, r.head.data(), 8);
        if (png_sig_cmp(sig, 0, 8) == 0) return ReadPng(r, name, image);
    }
    return Bad(name, "not a PBM, PGM or PNG page");
}

}  // namespace

struct ImageRows::State {
    Gz file;
    Reader reader{nullptr, {}, 0};
    char kind = 0;
    uint32_t maxval = 1;
    std::string name;
    // A file that is not compressed is mapped: its rows are used where
    // they lie (no copy through the kernel's read).
    const uint8_t* map = nullptr;
    size_t mapBytes = 0;
    const uint8_t* rows = nullptr;  // the first row in the mapping

    ~State() {
        if (map != nullptr) munmap(const_cast<uint8_t*>(map), mapBytes);
    }
    void Map(const std::string& path, uint64_t at) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st{};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > at) {
            void* m = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (m != MAP_FAILED) {
                map = static_cast<const uint8_t*>(m);
                mapBytes = size_t(st.st_size);
                rows = map + at;
            }
        }
        close(fd);
    }
};

ImageRows::ImageRows() = default;
ImageRows::~ImageRows() = default;

SourceStatus ImageRows::Open(const std::string& path, const std::string& name) {
    s_ = std::make_unique<State>();
    State& s = *s_;
    s.name = name;
    image_ = PageImage{};
    next_ = 0;
    s.file.reset(gzopen(path.c_str(), "rb"));
    if (!s.file) return Bad(name, "cannot open the file");
    gzbuffer(s.file.get(), 1 << 17);
    Reader& r = s.reader;
    r.file = s.file.get();
    const int c0 = r.Get(), c1 = r.Peek();
    if (c0 == 'P' && (c1 == '4' || c1 == '5')) {
        r.Get();
        s.kind = char(c1);
        if (SourceStatus st = NetpbmHeader(r, s.kind, name, &width_, &height_, &s.maxval); !st.ok()) return st;
        format_ = s.kind == '4' ? PixelFormat::Bits1 : PixelFormat::Grey8;
        if (ByteSamples(s.kind, s.maxval)) {
            r.Get();  // the one white-space byte before the samples
            // A file that is not compressed tells here whether its rows are all there.
            struct stat st{};
            const uint64_t need = uint64_t(PackedRowBytes(format_, width_)) * height_;
            const uint64_t held = r.head.size() - r.pos;
            const uint64_t at = uint64_t(gztell(s.file.get())) - held;
            if (gzdirect(s.file.get()) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                if (uint64_t(st.st_size) < at + need) return SourceStatus::Fail(SourceCode::BadInput, EndsEarly(name, s.kind));
                s.Map(path, at);
                if (s.map != nullptr) s.file.reset();
            }
            return {};
        }
    }
    // Every other form is read whole, here.
    s_.reset();
    SourceStatus st = ReadImageFile(path, name, &image_);
    if (!st.ok()) return st;
    width_ = image_.width;
    height_ = image_.height;
    format_ = image_.format;
    return {};
}

SourceStatus ImageRows::Next(uint8_t* rows, size_t stride, uint32_t count) {
    if (count > height_ - next_) return SourceStatus::Fail(SourceCode::BadInput, "more rows than the page has");
    const size_t rowBytes = PackedRowBytes(format_, width_);
    if (!s_) {  // read whole at Open
        for (uint32_t y = 0; y < count; ++y) std::memcpy(rows + size_t{y} * stride, image_.Row(next_ + y), rowBytes);
        next_ += count;
        if (next_ == height_) image_ = PageImage{};
        return {};
    }
    State& s = *s_;
    if (s.map != nullptr) {
        for (uint32_t y = 0; y < count; ++y)
            std::memcpy(rows + size_t{y} * stride, s.rows + (size_t{next_} + y) * rowBytes, rowBytes);
    } else if (stride == rowBytes) {
        if (!s.reader.Read(rows, rowBytes * count)) return SourceStatus::Fail(SourceCode::BadInput, EndsEarly(s.name, s.kind));
    } else {
        for (uint32_t y = 0; y < count; ++y)
            if (!s.reader.Read(rows + size_t{y} * stride, rowBytes))
                return SourceStatus::Fail(SourceCode::BadInput, EndsEarly(s.name, s.kind));
    }
    FixRows(rows, stride, count, s.kind, width_, s.maxval);
    next_ += count;
    if (next_ == height_) s_.reset();  // the file is closed after its last row
    return {};
}

const uint8_t* ImageRows::Mapped(uint32_t count) {
    // Rows used as they lie need no change: PBM padding bits are ignored by
    // their reader, PGM samples must already be of 255 levels.
    if (!s_ || s_->map == nullptr || count > height_ - next_ || (s_->kind == '5' && s_->maxval != 255)) return nullptr;
    const uint8_t* at = s_->rows + size_t{next_} * PackedRowBytes(format_, width_);
    next_ += count;
    return at;
}

SourceStatus ReadImageFile(const std::string& path, const std::string& name, PageImage* image) {
    Gz file(gzopen(path.c_str(), "rb"));
    if (file) gzbuffer(file.get(), 1 << 17);
    return ReadFrom(file.get(), name, image);
}
