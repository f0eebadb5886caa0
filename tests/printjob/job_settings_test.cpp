// Job settings by name: papers, page ranges, options, the settings a raster
// header gives, and the print information fields they become.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "printjob/job_settings.h"
#include "printjob/pinfo_fields.h"

namespace {

// Follows job settings from text to print information: names and values are parsed into a
// JobSettings, ResolveJob combines them with a page's size and hints, and BuildPInfo turns the
// resolved job into bytes. This helper reads a value back from those bytes by looking up the
// field's offset and type and decoding 2 or 4 bytes, low byte first. The name has to be one that
// FindPInfoField knows.
uint32_t Field(const std::vector<uint8_t>& pinfo, const char* name) {
    const PInfoField* f = FindPInfoField(name);
    return f->type == PInfoFieldType::U16 ? GetLE16(&pinfo[f->offset]) : GetLE32(&pinfo[f->offset]);
}

TEST(JobSettings, PapersByNameCodeAndSize) {
    const struct {
        const char* text;
        // Code 15 is what a size without a paper of its own gets, such as 100x150mm, whereas
        // 210x297mm is recognised as A4. A size without its unit is refused.
        int code;  // 0: refused
    } cases[] = {
        {"a4", 5}, {"A4", 5}, {"Letter", 1}, {"us-letter", 1}, {"legal", 2}, {"jis-b5", 6}, {"b5", 14},
        {"env10", 9}, {"5", 5}, {"15", 15}, {"210x297mm", 5}, {"215.9x279.4mm", 1}, {"100x150mm", 15},
        {"a7", 0}, {"0", 0}, {"16", 0}, {"0x297mm", 0}, {"2000x297mm", 0}, {"210x297", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        PaperSize p;
        std::string error;
        const bool ok = ParsePaper(c.text, &p, &error);
        EXPECT_EQ(ok, c.code != 0) << c.text << ": " << error;
        if (ok) EXPECT_EQ(p.code, c.code) << c.text;
        else EXPECT_FALSE(error.empty());
    }
    // A document's page size: a paper within 2 %, either way round, else the smallest that holds it.
    EXPECT_EQ(PaperForPage(595, 842).code, 5);
    // 595 by 842 points is 209.9 by 297.0 mm at 72 points to the inch, so it matches A4 in both
    // orientations.
    EXPECT_EQ(PaperForPage(842, 595).code, 5);
    EXPECT_EQ(PaperForPage(612, 792).code, 1);
    EXPECT_EQ(PaperForPage(500, 500).code, 6);   // 176.4 mm square: JIS B5 is the smallest that holds it
    // 1200 points are 423.3 mm. Here 0 is the answer for no paper, just as it marks a refusal in
    // the table above.
    EXPECT_EQ(PaperForPage(1200, 1200).code, 0);  // larger than every paper
}

TEST(JobSettings, PageRanges) {
    PageRanges r;
    std::string error;
    ASSERT_TRUE(ParsePageRanges("1-3,7,10-", &r, &error));
    for (uint32_t p : {1u, 2u, 3u, 7u, 10u, 999u}) EXPECT_TRUE(PageSelected(r, p)) << p;
    for (uint32_t p : {4u, 6u, 8u, 9u}) EXPECT_FALSE(PageSelected(r, p)) << p;
    // 0 can't be a real page, since "0" is refused below, so it can stand for a last page that
    // isn't known.
    EXPECT_EQ(LastPageNamed(r), 0u) << "an open end";
    ASSERT_TRUE(ParsePageRanges("5,2-3", &r, &error));
    // The highest page counts, not the one written last, which is 3 here.
    EXPECT_EQ(LastPageNamed(r), 5u);
    for (const char* bad : {"", "0", "3-1", "1,,2", "a", "1-2-3", "-4", "2 - 3"})
        EXPECT_FALSE(ParsePageRanges(bad, &r, &error)) << bad;
}

TEST(JobSettings, OptionsBecomeTheirFields) {
    // An unset duplex gives 0 while "none" gives 3, so the two stay distinct. Densities 1 and 2
    // share the value 1, 3 becomes the default 0, and 5 becomes 2. The custom paper is in pixels
    // at 300 dpi, rounded: 100 mm / 25.4 * 300 = 1181.1 gives 1181, and 150 mm gives 1771.7, so
    // 1772.
    const struct {
        std::vector<std::pair<const char*, const char*>> options;
        std::vector<std::pair<const char*, uint32_t>> fields;
    } cases[] = {
        {{}, {{"ulResolution", 600}, {"ulCopies", 1}, {"ulDuplexMode", 0}, {"ulPagesPerSheet", 1}, {"ulPaperSize", 1},
              {"ulTonerSave", 0}, {"ulDensity", 0}, {"ulFlags", 4}}},
        {{{"duplex", "long"}, {"copies", "3"}, {"resolution", "1200"}}, {{"ulDuplexMode", 1}, {"ulCopies", 3}, {"ulResolution", 1200}}},
        {{{"duplex", "short"}, {"nup", "4"}, {"nup-order", "2"}}, {{"ulDuplexMode", 2}, {"ulPagesPerSheet", 4}, {"ulNupOrder", 2}}},
        {{{"duplex", "none"}, {"toner-save", "on"}}, {{"ulDuplexMode", 3}, {"ulTonerSave", 1}}},
        {{{"density", "1"}}, {{"ulDensity", 1}}},
        {{{"density", "2"}}, {{"ulDensity", 1}}},
        {{{"density", "3"}}, {{"ulDensity", 0}}},
        {{{"density", "5"}}, {{"ulDensity", 2}}},
        {{{"paper", "a4"}, {"poster", "2"}, {"ulPaperSource", "4"}}, {{"ulPaperSize", 5}, {"ulPoster", 2}, {"ulPaperSource", 4}}},
        {{{"paper", "100x150mm"}, {"resolution", "300"}}, {{"ulPaperSize", 15}, {"ulCustomWidth", 1181}, {"ulCustomHeight", 1772}}},
    };
    // Letter in points, which is why the case without options expects ulPaperSize 1.
    SourcePageInfo letter;
    letter.number = 1;
    letter.widthPt = 612;
    letter.heightPt = 792;
    letter.document = true;
    for (const auto& c : cases) {
        // Fresh for every case, so that no option carries over into the next.
        JobSettings s;
        std::string error;
        for (const auto& [name, value] : c.options) ASSERT_TRUE(SetJobOption(s, name, value, &error)) << name << ": " << error;
        ResolvedJob job;
        ASSERT_TRUE(ResolveJob(s, letter, &job, &error)) << error;
        std::vector<uint8_t> pinfo;
        ASSERT_TRUE(BuildPInfo(job, &pinfo, &error)) << error;
        for (const auto& [field, value] : c.fields) EXPECT_EQ(Field(pinfo, field), value) << field;
    }
    JobSettings s;
    std::string error;
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"duplex", "sideways"}, {"density", "0"}, {"density", "6"}, {"copies", "0"}, {"nup", "3"},
             {"resolution", "450"}, {"paper", "a7"}, {"colour", "on"}, {"toner-save", "maybe"}}) {
        EXPECT_FALSE(SetJobOption(s, name, value, &error)) << name << " " << value;
        EXPECT_FALSE(error.empty());
    }
}

// A raster header's resolution, copies and duplex are the job's unless the
// settings say otherwise; its page size chooses the paper.
TEST(JobSettings, RasterHintsFillWhatIsLeftOpen) {
    SourcePageInfo page;
    page.number = 1;
    // 2480 by 3508 pixels at 300 dpi is 210 by 297 mm, the same A4 size as the points below.
    page.pixelWidth = 2480;
    page.pixelHeight = 3508;
    page.xdpi = page.ydpi = 300;
    page.widthPt = 595;
    page.heightPt = 842;
    // One 3 arrives as three copies, the other as duplex on the short edge.
    page.hints = PageHints{300, 3, 3};
    ResolvedJob job;
    std::string error;
    ASSERT_TRUE(ResolveJob(JobSettings{}, page, &job, &error)) << error;
    EXPECT_EQ(job.settings.resolution, 300u);
    EXPECT_EQ(job.settings.copies, 3u);
    EXPECT_EQ(job.settings.duplex, Duplex::ShortEdge);
    EXPECT_EQ(job.paper.code, 5);
    // 100 pixels less than the page's 2480, about 8.5 mm for both margins together.
    EXPECT_EQ(job.frameWidth, 2380u);  // A4's printable area at 300 dpi
    // Each value contradicts its hint. One copy and no duplex must win too, so a setting that was
    // given has to be told apart from one left open, even when it asks for nothing special.
    JobSettings given;
    given.resolution = 600;
    given.copies = 1;
    given.duplex = Duplex::None;
    ASSERT_TRUE(ResolveJob(given, page, &job, &error)) << error;
    EXPECT_EQ(job.settings.resolution, 600u);
    EXPECT_EQ(job.settings.copies, 1u);
    EXPECT_EQ(job.settings.duplex, Duplex::None);
    EXPECT_EQ(job.paper.code, 5) << "the page's size at 600 dpi still fits A4";
}

}  // namespace
