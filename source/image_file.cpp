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

constexpr uint32_t kMaxSide = 100000;
constexpr uint64_t kMaxBytes = uint64_t{1} << 31;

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

// The header of a PBM or PGM file after its magic number.
SourceStatus NetpbmHeader(Reader& r, char kind, const std::string& name, uint32_t* w, uint32_t* h, uint32_t* maxval) {
    const bool bitmap = kind == '1' || kind == '4';
    *maxval = 1;
    if (!r.Number(w) || !r.Number(h) || (!bitmap && !r.Number(maxval)))
        return Bad(name, std::string("malformed ") + (bitmap ? "PBM" : "PGM") + " header");
    if (*w == 0 || *h == 0 || *w > kMaxSide || *h > kMaxSide)
        return Bad(name, "a page of " + std::to_string(*w) + " x " + std::to_string(*h) + " pixels");
    if (*maxval == 0 || *maxval > 65535) return Bad(name, "PGM maximum value out of range");
    if (uint64_t(PackedRowBytes(bitmap ? PixelFormat::Bits1 : PixelFormat::Grey8, *w)) * *h > kMaxBytes)
        return Bad(name, "the page is too large");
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
    image->Reset(w, h, bitmap ? PixelFormat::Bits1 : PixelFormat::Grey8);
    const std::string ends = EndsEarly(name, kind);
    if (ByteSamples(kind, maxval)) {
        r.Get();  // the one white-space byte before the samples
        if (!r.Read(image->pixels.data(), image->pixels.size())) return SourceStatus::Fail(SourceCode::BadInput, ends);
        FixRows(image->pixels.data(), image->stride, h, kind, w, maxval);
        return {};
    }
    if (kind == '5') {  // 16-bit samples, most significant byte first
        r.Get();
        std::vector<uint8_t> row(size_t{w} * 2);
        for (uint32_t y = 0; y < h; ++y) {
            if (!r.Read(row.data(), row.size())) return SourceStatus::Fail(SourceCode::BadInput, ends);
            for (uint32_t x = 0; x < w; ++x) image->Row(y)[x] = Scale(uint32_t(row[2 * x] << 8 | row[2 * x + 1]), maxval);
        }
        return {};
    }
    // Plain forms: one number (P2) or one digit (P1) a pixel.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            if (kind == '2') {
                uint32_t v = 0;
                if (!r.Number(&v)) return SourceStatus::Fail(SourceCode::BadInput, ends);
                image->Row(y)[x] = Scale(v, maxval);
                continue;
            }
            int c = r.Get();
            while (c >= 0 && (std::isspace(c) || c == '#')) {
                if (c == '#')
                    while (c >= 0 && c != '\n') c = r.Get();
                c = r.Get();
            }
            if (c != '0' && c != '1') return SourceStatus::Fail(SourceCode::BadInput, ends);
            if (c == '1') image->Row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    return {};
}

SourceStatus ReadPng(Reader& r, const std::string& name, PageImage* image) {
    std::vector<uint8_t> bytes(r.head.begin() + long(r.pos), r.head.end());
    uint8_t buf[1 << 16];
    for (int n; (n = gzread(r.file, buf, sizeof buf)) > 0;) {
        bytes.insert(bytes.end(), buf, buf + n);
        if (bytes.size() > kMaxBytes) return Bad(name, "the PNG file is too large");
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return Bad(name, std::string("not a readable PNG: ") + png.message);
    png.format = PNG_FORMAT_GRAY;  // colour by luminance, alpha composed on the background
    if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide) {
        png_image_free(&png);
        return Bad(name, "a PNG of " + std::to_string(png.width) + " x " + std::to_string(png.height) + " pixels");
    }
    image->Reset(png.width, png.height, PixelFormat::Grey8);
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&png, &white, image->pixels.data(), int32_t(image->stride), nullptr))
        return Bad(name, std::string("cannot decode the PNG: ") + png.message);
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
