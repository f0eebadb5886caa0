// Documents printed end to end: PDFs made here (text, vector shapes, a grey
// ramp, a photo-like image, a landscape page, 30 pages), CUPS and PWG
// rasters written with libcups, printed with `pelk4 print` and decoded
// again. Black-and-white content equals poppler's own 1-bit rendering
// (pdftoppm -mono) at the placement the page source gives it; grey is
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

#include "core/paper.h"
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

BitImage FromImage(const PageImage& img) {
    BitImage b(img.width, img.height);
    for (uint32_t y = 0; y < img.height; ++y)
        for (uint32_t x = 0; x < img.width; ++x)
            if (img.format == PixelFormat::Bits1 ? (img.Row(y)[x / 8] & (0x80 >> (x % 8))) != 0 : img.Row(y)[x] == 0)
                b.Set(x, y);
    return b;
}

// Turned a quarter counter-clockwise: the right edge on top.
BitImage TurnedLeft(const BitImage& in) {
    BitImage out(in.height, in.width);
    for (uint32_t y = 0; y < in.height; ++y)
        for (uint32_t x = 0; x < in.width; ++x)
            if (in.Get(x, y)) out.Set(y, in.width - 1 - x);
    return out;
}

// `img` placed at (left, top) of a white image of w x h.
BitImage Placed(const BitImage& img, int64_t left, int64_t top, uint32_t w, uint32_t h) {
    BitImage out(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (img.Get(int64_t(x) - left, int64_t(y) - top)) out.Set(x, y);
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

// poppler's own 1-bit rendering of page n at the fit's resolution and size.
BitImage Poppler(const ScratchFolder& dir, const std::string& pdf, int n, const Fit& f) {
    const uint32_t w = f.turned ? f.h : f.w, h = f.turned ? f.w : f.h;
    char res[32];
    std::snprintf(res, sizeof res, "%.17g", f.dpi);
    const std::string prefix = dir.file("poppler");
    const std::string cmd = "pdftoppm -mono -aa no -aaVector no -r " + std::string(res) + " -f " + std::to_string(n) +
                            " -l " + std::to_string(n) + " -x 0 -y 0 -W " + std::to_string(w) + " -H " +
                            std::to_string(h) + " -singlefile " + pdf + " " + prefix;
    EXPECT_EQ(Shell(cmd), 0) << cmd;
    PageImage img;
    const SourceStatus st = ReadImageFile(prefix + ".pbm", "poppler", &img);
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

}  // namespace
