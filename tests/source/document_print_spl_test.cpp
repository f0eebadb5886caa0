// Documents printed end to end: PDFs made here (text, vector shapes, a grey
// ramp, a photo-like image, a landscape page, 30 pages), CUPS and PWG
// rasters written with libcups, printed with `pelk4 print` and decoded
// again. Black-and-white content equals poppler's own rendering without
// anti-aliasing (pdftoppm -gray -aa no, black where poppler paints black) at
// the placement the page source gives it; grey is
// halftoned with the coverage of the same grey printed as a page image.
#include <gtest/gtest.h>

#include <cups/raster.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/frame.h"
#include "core/paper.h"
#include "features/nup.h"
#include "pipeline/lifecycle.h"
#include "source/image_file.h"
#include "tests/common/page_compare.h"
#include "tests/common/pdf_writer.h"
#include "tests/common/scratch.h"
#include "tools/decode/stream_decode.h"

namespace {

const std::string kPelk4 = std::string(PELK4_BINARY_DIR) + "/bin/pelk4";

int Shell(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<DecodedPage> Decode(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    StreamDecodeResult r = DecodePrinterStream(bytes, false);
    EXPECT_TRUE(r.ok) << path << ": byte " << r.offset << ": " << r.error;
    return r.pages;
}

// Calls f(x, y) for every black pixel of rows of 1-bit pixels (1 = black),
// `width` pixels a row; white bytes are passed over whole (pages are mostly
// white, and a 1200 dpi page has 135 million pixels).
template <class F>
void ForEachBlack(const uint8_t* rows, size_t stride, uint32_t width, uint32_t height, F&& f) {
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows + size_t(y) * stride;
        for (uint32_t i = 0; i < (width + 7) / 8; ++i)
            if (row[i] != 0)
                for (uint32_t x = 8 * i; x < 8 * i + 8 && x < width; ++x)
                    if (row[i] & (0x80 >> (x % 8))) f(x, y);
    }
}
template <class F>
void ForEachBlack(const BitImage& img, F&& f) {
    ForEachBlack(img.bits.data(), img.RowBytes(), img.width, img.height, f);
}

BitImage FromImage(const PageImage& img) {
    BitImage b(img.width, img.height);
    if (img.format == PixelFormat::Bits1) {
        ForEachBlack(img.pixels.data(), img.stride, img.width, img.height, [&](uint32_t x, uint32_t y) { b.Set(x, y); });
        return b;
    }
    for (uint32_t y = 0; y < img.height; ++y)
        for (uint32_t x = 0; x < img.width; ++x)
            if (img.Row(y)[x] == 0) b.Set(x, y);
    return b;
}

// Turned a quarter counter-clockwise: the right edge on top.
BitImage TurnedLeft(const BitImage& in) {
    BitImage out(in.height, in.width);
    ForEachBlack(in, [&](uint32_t x, uint32_t y) { out.Set(y, in.width - 1 - x); });
    return out;
}

// `img` placed at (left, top) of a white image of w x h.
BitImage Placed(const BitImage& img, int64_t left, int64_t top, uint32_t w, uint32_t h) {
    BitImage out(w, h);
    ForEachBlack(img, [&](uint32_t x, uint32_t y) {
        const int64_t px = int64_t(x) + left, py = int64_t(y) + top;
        if (px >= 0 && py >= 0 && px < w && py < h) out.Set(uint32_t(px), uint32_t(py));
    });
    return out;
}

// Where a page of wPt x hPt points lands in an area of aw x ah pixels,
// fitted keeping its aspect (turned when its orientation differs), centred:
// its resolution, size and position.
struct Fit {
    double dpi;
    uint32_t w, h;
    int32_t left, top;
    bool turned;
};
Fit FitPage(double wPt, double hPt, uint32_t dpi, uint32_t aw, uint32_t ah) {
    Fit f{};
    f.turned = (wPt > hPt) != (aw > ah);
    const double pw = (f.turned ? hPt : wPt) * dpi / 72, ph = (f.turned ? wPt : hPt) * dpi / 72;
    const double s = std::min(aw / pw, ah / ph);
    f.dpi = dpi * s;
    f.w = uint32_t(std::floor(pw * s + 0.5));
    f.h = uint32_t(std::floor(ph * s + 0.5));
    f.left = (int32_t(aw) - int32_t(f.w)) / 2;
    f.top = (int32_t(ah) - int32_t(f.h)) / 2;
    return f;
}

// poppler's own rendering (its black pixels) of page n at the fit's resolution and size.
BitImage Poppler(const ScratchFolder& dir, const std::string& pdf, int n, const Fit& f) {
    const uint32_t w = f.turned ? f.h : f.w, h = f.turned ? f.w : f.h;
    char res[32];
    std::snprintf(res, sizeof res, "%.17g", f.dpi);
    const std::string prefix = dir.file("poppler");
    const std::string cmd = "pdftoppm -gray -aa no -aaVector no -r " + std::string(res) + " -f " + std::to_string(n) +
                            " -l " + std::to_string(n) + " -x 0 -y 0 -W " + std::to_string(w) + " -H " +
                            std::to_string(h) + " -singlefile " + pdf + " " + prefix;
    EXPECT_EQ(Shell(cmd), 0) << cmd;
    PageImage img;
    const SourceStatus st = ReadImageFile(prefix + ".pgm", "poppler", &img);
    EXPECT_TRUE(st.ok()) << st.message;
    const BitImage b = FromImage(img);
    return f.turned ? TurnedLeft(b) : b;
}

std::string Text(double x, double y, double size, const std::string& s) {
    return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + s + ") Tj ET\n";
}

PdfPage TextPage() {
    PdfPage p;
    for (int i = 0; i < 40; ++i)
        p.content += Text(54, 740 - 17 * i, 11, "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog 0123456789");
    return p;
}

PdfPage ShapesPage() {
    PdfPage p;
    p.content = "0 g 72 600 200 120 re f\n3 w 320 600 m 540 720 l S\n1 w 72 300 m 150 500 300 100 540 400 c S\n"
                "0.5 w 100 100 400 150 re S\n8 w 300 250 m 300 450 l S\n";
    return p;
}

PdfPage LandscapePage() {
    PdfPage p;
    p.width = 792;
    p.height = 612;
    p.content = Text(60, 540, 28, "A landscape page") + "0 g 60 60 300 200 re f\n4 w 420 60 m 740 520 l S\n";
    return p;
}

class DocumentPrint : public testing::Test {
protected:
    ScratchFolder dir;
    const uint32_t kLetter = 1;

    BitImage Frame(const DecodedPage& d) {
        BitImage b(d.width, d.height);
        b.bits = d.bits;
        return b;
    }
};

// Black-and-white pages fitted to Letter at each resolution: exactly poppler's.
TEST_F(DocumentPrint, BlackAndWhitePagesEqualPopplersRendering) {
    const struct {
        const char* name;
        PdfPage page;
    } pages[] = {{"text", TextPage()}, {"shapes", ShapesPage()}, {"landscape", LandscapePage()}};
    for (uint32_t dpi : {300u, 600u, 1200u})
        for (const auto& c : pages) {
            const std::string pdf = dir.file(std::string(c.name) + ".pdf");
            WritePdf(pdf, {c.page});
            const std::string out = dir.file("out.prn");
            ASSERT_EQ(Shell(kPelk4 + " print " + pdf + " -o " + out + " --emulation 4 --resolution " + std::to_string(dpi)), 0);
            const std::vector<DecodedPage> d = Decode(out);
            ASSERT_EQ(d.size(), 1u) << c.name;
            const uint32_t aw = PaperTable[kLetter].ulWidth * dpi / 600, ah = PaperTable[kLetter].ulHeight * dpi / 600;
            const Fit f = FitPage(c.page.width, c.page.height, dpi, aw, ah);
            EXPECT_EQ(f.turned, std::string(c.name) == "landscape");
            const BitImage want = Placed(Poppler(dir, pdf, 1, f), f.left, f.top, aw, ah);
            ASSERT_GT(want.Black(), 1000u) << c.name;
            EXPECT_TRUE(SamePage(d[0], want)) << c.name << " at " << dpi << " dpi";
        }
}


// A page with a numbered mark of its own: its number in large type and a box
// whose place depends on it.
PdfPage NumberedPage(int i) {
    PdfPage p;
    p.content = Text(72, 600, 96, "Page " + std::to_string(i)) + "0 g " + std::to_string(72 + 14 * i) +
                " 200 40 120 re f\n2 w 72 100 m 540 100 l S\n";
    return p;
}

std::string NumberedPdf(const ScratchFolder& dir, int pages) {
    std::vector<PdfPage> v;
    for (int i = 1; i <= pages; ++i) v.push_back(NumberedPage(i));
    const std::string pdf = dir.file("numbered" + std::to_string(pages) + ".pdf");
    WritePdf(pdf, v);
    return pdf;
}

// Page ranges of a 30-page document: the pages named, in order, each equal
// to poppler's; the whole document gives 30 pages.
TEST_F(DocumentPrint, PageRangesOfALongDocument) {
    const std::string pdf = NumberedPdf(dir, 30);
    const std::string out = dir.file("out.prn");
    const uint32_t dpi = 300, aw = PaperTable[kLetter].ulWidth / 2, ah = PaperTable[kLetter].ulHeight / 2;
    const Fit f = FitPage(612, 792, dpi, aw, ah);
    ASSERT_EQ(Shell(kPelk4 + " print " + pdf + " -o " + out + " --resolution 300 --emulation 1 --pages 3-5,30"), 0);
    const std::vector<DecodedPage> d = Decode(out);
    ASSERT_EQ(d.size(), 4u);
    const int want[] = {3, 4, 5, 30};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(SamePage(d[i], Placed(Poppler(dir, pdf, want[i], f), f.left, f.top, aw, ah))) << "page " << want[i];
    ASSERT_EQ(Shell(kPelk4 + " print " + pdf + " -o " + out + " --resolution 300 --emulation 1 --quiet"), 0);
    EXPECT_EQ(Decode(out).size(), 30u);
}

// N-up sheets: each cell holds the page rendered by poppler at the reduced
// size, fitted into its cell, at the origin the renderer's N-up tables give
// the cell of its position (order 0).
TEST_F(DocumentPrint, NupCellsHoldTheReducedPages) {
    const uint32_t dpi = 300;
    const std::string pdf = NumberedPdf(dir, 16);
    for (uint16_t n : {2, 4, 9, 16}) {
        const std::string out = dir.file("nup.prn");
        ASSERT_EQ(Shell(kPelk4 + " print " + pdf + " -o " + out + " --resolution 300 --emulation 4 --nup " +
                        std::to_string(n) + " --pages 1-" + std::to_string(n)),
                  0);
        const std::vector<DecodedPage> d = Decode(out);
        ASSERT_EQ(d.size(), 1u) << n << "-up";
        // The renderer's cell origins.
        FRAME fr{};
        fr.usPaperSize = 1;
        fr.usResolution = dpi;
        fr.ubEmulation = 4;
        fr.usPagesPerSheet = n;
        FRAME* saved = lpFrame;
        lpFrame = &fr;
        ASSERT_EQ(ComputeFrameGeometry(), 1);
        const uint32_t pw = PaperTable[kLetter].ulWidth / 2, ph = PaperTable[kLetter].ulHeight / 2;
        // The cell a page is fitted into (docs/documents.md).
        uint32_t aw, ah;
        if (n == 2) {
            const uint32_t scale = MCGet2NUP_SCALE(uint16_t(ph), uint16_t(pw), nullptr, nullptr, dpi);
            aw = scale * ph / 100;
            ah = scale * pw / 100;
        } else {
            const uint32_t s = n == 4 ? 2 : n == 9 ? 3 : 4;
            const double fx = n == 4 ? 1 / 86.55 : n == 9 ? 1 / 147.75 : 1 / 101.28;
            const double fy = n == 4 ? 1 / 90.86 : n == 9 ? 1 / 151.42 : 1 / 101.7;
            const int32_t mx = int32_t(PaperTable[kLetter].ulWidth * fx) >> 1, my = int32_t(PaperTable[kLetter].ulHeight * fy) >> 1;
            aw = pw / s - 2 * mx;
            ah = ph / s - 2 * my;
        }
        BitImage want(d[0].width, d[0].height);
        for (uint16_t k = 0; k < n; ++k) {
            fr.usSheetPageCount = k;
            GetNupValues(&fr);
            const Fit f = FitPage(612, 792, dpi, aw, ah);
            const BitImage cell = Poppler(dir, pdf, k + 1, f);
            for (uint32_t y = 0; y < cell.height; ++y)
                for (uint32_t x = 0; x < cell.width; ++x) {
                    const int64_t fx = int64_t(fr.usOriginX) + f.left + x, fy = int64_t(fr.usOriginY) + f.top + y;
                    if (cell.Get(x, y) && fx >= 0 && fy >= 0 && fx < want.width && fy < want.height)
                        want.Set(uint32_t(fx), uint32_t(fy));
                }
        }
        lpFrame = saved;
        EXPECT_TRUE(SamePage(d[0], want)) << n << "-up";
    }
}

double Coverage(const DecodedPage& d, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    size_t black = 0;
    for (uint32_t y = y0; y < y0 + h; ++y)
        for (uint32_t x = x0; x < x0 + w; ++x) black += d.Pixel(x, y);
    return double(black) / (double(w) * h);
}

// Grey fills are halftoned by the renderer's screens: each level covers
// what the same grey printed as a page image covers, within 2 points, and
// darker levels cover more. Black text on a photo-like image stays black.
TEST_F(DocumentPrint, GreysAreHalftonedAndTextOnThemStaysBlack) {
    // Nine patches of grey 0.1 .. 0.9, an inch each, at 1:1 on a custom page.
    PdfPage ramp;
    ramp.width = ramp.height = 720;
    for (int i = 0; i < 9; ++i)
        ramp.content += std::to_string(0.1 * (i + 1)) + " g " + std::to_string(72 * (i % 3) * 3 / 2 + 36) + " " +
                        std::to_string(72 * (i / 3) * 3 / 2 + 36) + " 72 72 re f\n";
    const std::string pdf = dir.file("ramp.pdf");
    WritePdf(pdf, {ramp});
    const std::string out = dir.file("ramp.prn");
    ASSERT_EQ(Shell(kPelk4 + " print " + pdf + " -o " + out + " --emulation 4 --paper 254x254mm --no-scale"), 0);
    const std::vector<DecodedPage> d = Decode(out);
    ASSERT_EQ(d.size(), 1u);
    double last = 1.1;
    for (int i = 0; i < 9; ++i) {
        // The patch in device pixels (600 dpi, y from the top), an inset kept off its edges.
        const uint32_t x = (72 * (i % 3) * 3 / 2 + 36) * 600 / 72 + 50;
        const uint32_t y = (720 - 72 * (i / 3) * 3 / 2 - 36 - 72) * 600 / 72 + 50;
        const double got = Coverage(d[0], x, y, 500, 500);
        // The same grey as a page image.
        const uint8_t level = uint8_t(std::lround(0.1 * (i + 1) * 255));
        const std::string pgm = dir.file("level.pgm");
        std::ofstream(pgm, std::ios::binary) << "P5\n600 600\n255\n" << std::string(600 * 600, char(level));
        ASSERT_EQ(Shell(kPelk4 + " print " + pgm + " -o " + dir.file("level.prn") + " --emulation 4 --paper 15"), 0);
        const std::vector<DecodedPage> g = Decode(dir.file("level.prn"));
        ASSERT_EQ(g.size(), 1u);
        const double want = Coverage(g[0], 50, 50, 500, 500);
        EXPECT_NEAR(got, want, 0.02) << "grey " << 0.1 * (i + 1);
        EXPECT_LT(got, last) << "grey " << 0.1 * (i + 1);
        last = got;
    }

    // A photo-like image (smooth shades and noise) with black text over it.
    PdfImage photo;
    photo.width = photo.height = 256;
    uint32_t seed = 7;
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            seed = seed * 1103515245 + 12345;
            const int v = 40 + int(x * 150 / 256) + int(y / 8) + int((seed >> 16) % 24);
            photo.grey.push_back(uint8_t(std::min(v, 250)));
        }
    const std::string words = Text(90, 500, 36, "Sharp text") + Text(90, 420, 12, "small type on a photograph");
    PdfPage withPhoto;
    withPhoto.images.push_back(photo);
    withPhoto.content = "q 400 0 0 400 72 200 cm /Im0 Do Q\n0 g " + words;
    PdfPage textOnly;
    textOnly.content = words;
    const std::string pdf2 = dir.file("photo.pdf");
    WritePdf(pdf2, {withPhoto, textOnly});
    ASSERT_EQ(Shell(kPelk4 + " print " + pdf2 + " -o " + out + " --emulation 4 --no-scale --paper letter --pages 1"), 0);
    const std::vector<DecodedPage> p = Decode(out);
    ASSERT_EQ(p.size(), 1u);
    // 1:1 on Letter: the page's pixel (x, y) is frame pixel (x - 100, y - 100).
    Fit f{600, 5100, 6600, -100, -100, false};
    const BitImage text = Placed(Poppler(dir, pdf2, 2, f), -100, -100, p[0].width, p[0].height);
    ASSERT_GT(text.Black(), 2000u);
    size_t missing = 0;
    for (uint32_t y = 0; y < text.height; ++y)
        for (uint32_t x = 0; x < text.width; ++x) missing += text.Get(x, y) && !p[0].Pixel(x, y);
    EXPECT_EQ(missing, 0u) << "text pixels not black";
    const double photoCover = Coverage(p[0], 72 * 600 / 72 - 100 + 20, (792 - 600) * 600 / 72 - 100 + 20, 3000, 600);
    EXPECT_GT(photoCover, 0.1);
    EXPECT_LT(photoCover, 0.9);
}

// A raster page written with libcups: `bits` 1 (black 1) or 8 (grey, white 255).
void WriteRaster(const std::string& path, cups_mode_t mode, unsigned bits, const PageImage& page, unsigned dpi,
                 unsigned pages = 1) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    cups_raster_t* r = cupsRasterOpen(fd, mode);
    ASSERT_NE(r, nullptr);
    cups_page_header2_t h;
    ASSERT_TRUE(cupsRasterInitPWGHeader(&h, pwgMediaForPWG("na_letter_8.5x11in"), bits == 1 ? "black_1" : "sgray_8",
                                        int(dpi), int(dpi), "one-sided", nullptr));
    h.cupsWidth = page.width;
    h.cupsHeight = page.height;
    h.cupsBytesPerLine = uint32_t(PackedRowBytes(page.format, page.width));
    for (unsigned n = 0; n < pages; ++n) {
        ASSERT_TRUE(cupsRasterWriteHeader2(r, &h));
        for (uint32_t y = 0; y < page.height; ++y)
            ASSERT_EQ(cupsRasterWritePixels(r, const_cast<uint8_t*>(page.Row(y)), h.cupsBytesPerLine), h.cupsBytesPerLine);
    }
    cupsRasterClose(r);
    close(fd);
}

PageImage TestPage(PixelFormat f) {
    PageImage p;
    p.Reset(5100, 6600, f);
    for (uint32_t y = 300; y < 6300; ++y)
        for (uint32_t x = 300; x < 4800; ++x) {
            const bool ink = (x / 37 + y / 53) % 5 == 0 || (y > 3000 && y < 3100);
            if (f == PixelFormat::Bits1) {
                if (ink) p.Row(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else {
                p.Row(y)[x] = ink ? 0 : y > 5000 ? uint8_t(x * 255 / 5100) : 255;
            }
        }
    return p;
}

void WriteNetpbm(const std::string& path, const PageImage& p) {
    std::ofstream out(path, std::ios::binary);
    out << (p.format == PixelFormat::Bits1 ? "P4\n" : "P5\n") << p.width << " " << p.height
        << (p.format == PixelFormat::Bits1 ? "\n" : "\n255\n");
    out.write(reinterpret_cast<const char*>(p.pixels.data()), std::streamsize(p.pixels.size()));
}

// CUPS and PWG rasters print byte for byte what the same pages print as PBM
// and PGM (with the raster header's one-sided duplex given on the command
// line); the header's resolution becomes the job's unless one is given.
TEST_F(DocumentPrint, RastersPrintAsTheSamePageImages) {
    const struct {
        const char* name;
        cups_mode_t mode;
        PixelFormat format;
    } cases[] = {
        {"cups-1bit", CUPS_RASTER_WRITE, PixelFormat::Bits1},
        {"cups-8bit", CUPS_RASTER_WRITE_COMPRESSED, PixelFormat::Grey8},
        {"pwg-1bit", CUPS_RASTER_WRITE_PWG, PixelFormat::Bits1},
        {"pwg-8bit", CUPS_RASTER_WRITE_PWG, PixelFormat::Grey8},
    };
    for (const auto& c : cases) {
        const PageImage page = TestPage(c.format);
        const std::string ras = dir.file(std::string(c.name) + ".ras"), img = dir.file("page.pnm");
        WriteRaster(ras, c.mode, c.format == PixelFormat::Bits1 ? 1 : 8, page, 600, 2);
        WriteNetpbm(img, page);
        ASSERT_EQ(Shell(kPelk4 + " print " + ras + " -o " + dir.file("r.prn") + " --emulation 2"), 0) << c.name;
        ASSERT_EQ(Shell(kPelk4 + " print " + img + " " + img + " -o " + dir.file("i.prn") + " --emulation 2 --duplex none"), 0);
        EXPECT_EQ(ReadBytes(dir.file("r.prn")), ReadBytes(dir.file("i.prn"))) << c.name;
        EXPECT_EQ(Decode(dir.file("r.prn")).size(), 2u) << c.name;
    }
    // A 300-dpi raster prints at 300 dpi, or enlarged at the resolution asked.
    const PageImage small = [] {
        PageImage p;
        p.Reset(2550, 3300, PixelFormat::Bits1);
        for (uint32_t y = 1000; y < 1100; ++y) std::fill_n(p.Row(y) + 100, 200, uint8_t(0xFF));
        return p;
    }();
    WriteRaster(dir.file("300.ras"), CUPS_RASTER_WRITE, 1, small, 300);
    ASSERT_EQ(Shell(kPelk4 + " print " + dir.file("300.ras") + " -o " + dir.file("r.prn") + " --emulation 4"), 0);
    std::vector<DecodedPage> d = Decode(dir.file("r.prn"));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].resolution, 300u);
    ASSERT_EQ(Shell(kPelk4 + " print " + dir.file("300.ras") + " -o " + dir.file("r.prn") + " --emulation 4 --resolution 600"), 0);
    d = Decode(dir.file("r.prn"));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].resolution, 600u);
    // The bar: raster rows 1000..1099, bytes 100..299 -> 600 dpi rows 2000..2199 less the 100-row margin.
    EXPECT_GT(Coverage(d[0], 2 * 800 - 100, 2 * 1000 - 100, 2 * 1600, 200), 0.99);
}

// Bad input: one line, exit status 2, for every document that cannot be printed.
TEST_F(DocumentPrint, BadDocumentsAreRefusedInOneLine) {
    WritePdf(dir.file("two.pdf"), {TextPage(), ShapesPage()});
    WritePdf(dir.file("empty.pdf"), {});
    std::ofstream(dir.file("damaged.pdf")) << "%PDF-1.4\n1 0 obj << /Type /Catalog >>\nthis is not a PDF";
    ASSERT_EQ(Shell("qpdf --encrypt secret secret 256 -- " + dir.file("two.pdf") + " " + dir.file("locked.pdf")), 0);
    const PageImage page = TestPage(PixelFormat::Bits1);
    WriteRaster(dir.file("good.ras"), CUPS_RASTER_WRITE, 1, page, 600);
    const std::vector<uint8_t> good = ReadBytes(dir.file("good.ras"));
    std::ofstream(dir.file("cut.ras"), std::ios::binary).write(reinterpret_cast<const char*>(good.data()), 100000);
    // A header of 24-bit colour: not a page this source reads.
    {
        const int fd = open(dir.file("rgb.ras").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
        cups_page_header2_t h;
        cupsRasterInitPWGHeader(&h, pwgMediaForPWG("na_letter_8.5x11in"), "srgb_8", 300, 300, "one-sided", nullptr);
        cupsRasterWriteHeader2(r, &h);
        std::vector<uint8_t> row(h.cupsBytesPerLine, 0xFF);
        for (uint32_t y = 0; y < h.cupsHeight; ++y) cupsRasterWritePixels(r, row.data(), h.cupsBytesPerLine);
        cupsRasterClose(r);
        close(fd);
    }
    const struct {
        std::string args;
        const char* words;
    } cases[] = {
        {dir.file("locked.pdf"), "encrypted PDF"},
        {dir.file("damaged.pdf"), "damaged PDF"},
        {dir.file("empty.pdf"), "empty PDF"},
        {dir.file("two.pdf") + " --pages 2-5", "outside the document (2 pages)"},
        {dir.file("two.pdf") + " --paper a7", "unknown paper a7"},
        {dir.file("two.pdf") + " --duplex sideways", "use none, long or short"},
        {dir.file("two.pdf") + " --density 9", "density 9: use 1 to 5"},
        {dir.file("cut.ras"), "truncated raster stream"},
        {dir.file("rgb.ras"), "inconsistent raster header (24 bits a pixel"},
        {dir.file("missing.pdf"), "cannot open the file"},
    };
    for (const auto& c : cases) {
        const std::string err = dir.file("err.txt");
        EXPECT_EQ(Shell(kPelk4 + " print " + c.args + " -o " + dir.file("out.prn") + " 2> " + err), 2) << c.args;
        const std::vector<uint8_t> e = ReadBytes(err);
        const std::string text(e.begin(), e.end());
        EXPECT_NE(text.find(c.words), std::string::npos) << c.args << ": " << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line: " << text;
    }
}

}  // namespace
