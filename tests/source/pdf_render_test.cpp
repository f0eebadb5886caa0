// The PDF reader (linked in) renders through poppler's core classes; its records equal
// those of the same pages rendered by poppler's public C++ renderer
// (page_renderer, 8-bit grey, no render hints, white paper) and drawn by the
// page builder: text, hairlines and thick lines, grey fills, a grey image,
// pages turned by the placement (a landscape page, a page with /Rotate) and
// pages rendered smaller for a small area, one document drawn page after
// page (the renderer is kept from page to page: a sparse page after a full
// one of the same size shows nothing of it). A poppler release whose core
// classes draw differently from its public renderer with this setup fails
// here.
#include <gtest/gtest.h>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/dlrecord.h"
#include "source/document_sources.h"
#include "source/page_builder.h"
#include "tests/common/pdf_writer.h"
#include "tests/common/scratch.h"

namespace {

std::string Text(double x, double y, double size, const std::string& s) {
    return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + s +
           ") Tj ET\n";
}

PdfPage MixedPage(double w, double h, int rotate, bool sparse) {
    PdfPage p;
    p.width = w;
    p.height = h;
    p.rotate = rotate;
    if (sparse) {
        p.content = "0.5 g 100 100 50 50 re f\n0 g\n" + Text(300, 400, 10, "A sparse page");
        return p;
    }
    PdfImage photo;
    photo.width = 97;
    photo.height = 61;
    for (uint32_t y = 0; y < photo.height; ++y)
        for (uint32_t x = 0; x < photo.width; ++x) photo.grey.push_back(uint8_t((x * 7 + y * 13 + (x * y) % 11) % 256));
    p.images.push_back(photo);
    p.content = "q 180 0 0 110 300 380 cm /Im0 Do Q\n0.8 g 40 40 250 90 re f\n0.35 g 330 60 120 60 re f\n0 g\n"
                "0 w 40 200 m 500 260 l S\n0.1 w 40 220 m 500 280 l S\n6 w 60 300 m 260 340 l S\n";
    for (int i = 0; i < 14; ++i)
        p.content += Text(36, h - 40 - 15 * i, 9 + i % 4, "Line " + std::to_string(i) + ": Quick brown fox, 0123456789 &%$");
    return p;
}

std::vector<uint8_t> Collect(const std::function<SourceStatus(const RecordSink&)>& draw, SourceStatus* st) {
    std::vector<uint8_t> out;
    *st = draw([&out](const uint8_t* d, size_t n) {
        out.insert(out.end(), d, d + n);
        return true;
    });
    return out;
}

size_t Images(const std::vector<uint8_t>& records) {
    size_t n = 0;
    DLRECORD rec;
    for (const uint8_t* p = records.data();
         p < records.data() + records.size() && DLReadRecord(p, records.data() + records.size(), &rec) == DLRead::Ok;
         p += rec.ulLength)
        n += rec.ubOpcode == DL_Image;
    return n;
}

TEST(PdfRender, RecordsEqualPopplersPublicRenderer) {
    struct Case {
        const char* name;
        double w, h;  // the page, points
        int rotate;
        bool sparse;
        uint32_t dpi, areaW, areaH;  // the area, device pixels
        bool turned;
    } cases[] = {
        {"portrait on Letter at 600 dpi", 612, 792, 0, false, 600, 4900, 6400, false},
        {"sparse page of the same size", 612, 792, 0, true, 600, 4900, 6400, false},
        {"landscape page, turned, at 300 dpi", 792, 612, 0, false, 300, 2450, 3200, true},
        {"page with /Rotate 90, turned back", 612, 792, 90, false, 600, 4900, 6400, true},
        {"A4 page in a small cell", 595.28, 841.89, 0, false, 600, 1700, 2300, false},
    };
    ScratchFolder dir;
    const std::string path = dir.file("pages.pdf");
    std::vector<PdfPage> pages;
    for (const Case& c : cases) pages.push_back(MixedPage(c.w, c.h, c.rotate, c.sparse));
    WritePdf(path, pages);
    SourceStatus st;
    std::unique_ptr<PageSource> src = OpenPdfFile(path, "pages.pdf", &st);
    ASSERT_TRUE(src && st.ok()) << st.message;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    ASSERT_TRUE(doc);
    int index = 0;
    for (const Case& c : cases) {
        PageTarget target;
        target.resolution = c.dpi;
        target.areaWidth = target.frameWidth = c.areaW;
        target.areaHeight = target.frameHeight = c.areaH;
        SourcePageInfo info;
        ASSERT_TRUE(src->NextPage(&info, &st)) << c.name;
        const std::vector<uint8_t> got = Collect([&](const RecordSink& s) { return src->DrawPage(target, s); }, &st);
        ASSERT_TRUE(st.ok()) << c.name << ": " << st.message;

        // The reference: the whole page (it lies inside the frame) rendered
        // by the public renderer as it stands, drawn where the placement puts it.
        const PagePlacement p = PlacePage(info.widthPt * c.dpi / 72, info.heightPt * c.dpi / 72, target, true);
        std::unique_ptr<poppler::page> page(doc->create_page(index++));
        poppler::page_renderer r;
        r.set_render_hints(0);
        r.set_image_format(poppler::image::format_gray8);
        r.set_paper_color(0xFFFFFFFF);
        const bool turned = p.rotation != PageRotation::None;
        const double dpi = c.dpi * p.scale;
        const poppler::image img =
            r.render_page(page.get(), dpi, dpi, 0, 0, int(turned ? p.height : p.width), int(turned ? p.width : p.height));
        ASSERT_TRUE(img.is_valid()) << c.name;
        EXPECT_EQ(turned, c.turned) << c.name;
        PageImage page8;
        page8.width = uint32_t(img.width());
        page8.height = uint32_t(img.height());
        page8.format = PixelFormat::Grey8;
        page8.stride = size_t(img.bytes_per_row());
        page8.pixels.assign(img.const_data(), img.const_data() + page8.stride * page8.height);
        PagePlacement placed = p;
        if (!turned) {
            placed.width = page8.width;
            placed.height = page8.height;
        }
        const std::vector<uint8_t> want = Collect([&](const RecordSink& s) { return DrawPageImage(page8, placed, s); }, &st);
        ASSERT_TRUE(st.ok()) << c.name << ": " << st.message;
        EXPECT_GT(Images(want), 0u) << c.name << ": the page has grey";
        EXPECT_TRUE(got == want) << c.name << ": " << got.size() << " bytes of records against " << want.size();
    }
}

}  // namespace
