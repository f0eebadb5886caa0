// Job choices against the capability table: what each family serves, the
// darkness steps, custom sizes, and the settings a job's choices make.
#include <gtest/gtest.h>

#include "capabilities/capability_table.h"
#include "capabilities/job_choices.h"
#include "printjob/job_settings.h"

namespace {

// Starts from the struct's default choices with only the family filled in, so a test that changes
// one choice and sees a refusal can put it down to that choice.
caps::JobChoices Choices(const char* driver) {
    caps::JobChoices c;
    c.family = caps::FindFamily(driver);
    return c;
}

// The value a settings' named print-information field was given.
std::string Field(const JobSettings& s, const std::string& name) {
    std::string v;
    // The loop has no early exit, so the last entry wins if a name occurs twice. A name that is
    // absent gives an empty string, which fails a comparison with an expected code.
    for (const auto& [k, value] : s.fields)
        if (k == name) v = value;
    return v;
}

// Each case makes one change to a family's defaults. The two 1200 cases show that the answer
// depends on the family: the same resolution is refused for pelk4_pcl5e and accepted for
// pelk4_pclxl.
TEST(JobChoices, RefusesWhatTheFamilyDoesNotServe) {
    struct Case {
        const char* driver;
        void (*change)(caps::JobChoices&);
        bool ok;
    } cases[] = {
        {"pelk4_pcl5e", [](caps::JobChoices& c) { c.resolution = 1200; }, false},
        {"pelk4_pclxl", [](caps::JobChoices& c) { c.resolution = 1200; }, true},
        {"pelk4_tzpl", [](caps::JobChoices& c) { c.resolution = 450; }, false},
        {"pelk4_oldgdi", [](caps::JobChoices& c) { c.sides = caps::Sides::LongEdge; }, false},
        {"pelk4_tzpl2", [](caps::JobChoices& c) { c.sides = caps::Sides::ShortEdge; }, true},
        {"pelk4_tzpl", [](caps::JobChoices& c) { c.numberUp = 3; }, false},
        {"pelk4_tzpl", [](caps::JobChoices& c) { c.numberUp = 16; }, true},
        {"pelk4_tzpl", [](caps::JobChoices& c) { c.copies = 0; }, false},
        {"pelk4_tzpl", [](caps::JobChoices& c) { c.copies = 1000; }, false},
        {"pelk4_tzpl", [](caps::JobChoices& c) { c.powerSaveMinutes = 20; }, false},
        {"pelk4_tzpl", [](caps::JobChoices& c) { c.mediaType = "photographic"; }, false},
        {"pelk4_tzpl", [](caps::JobChoices& c) { c.mediaSource = "tray-9"; }, false},
        {"pelk4_tzpl", [](caps::JobChoices& c) { c.media = "iso_a3_297x420mm"; }, false},
        {"pelk4_tzpl", [](caps::JobChoices& c) { c.darkness = 101; }, false},
    };
    for (const Case& k : cases) {
        caps::JobChoices c = Choices(k.driver);
        k.change(c);
        JobSettings s;
        std::string error;
        EXPECT_EQ(caps::MakeJobSettings(c, &s, &error), k.ok) << k.driver << ": " << error;
        // A refusal must also explain itself, so the error text may not stay empty.
        if (!k.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
    JobSettings s;
    std::string error;
    // No family is set here, and that alone must be refused.
    caps::JobChoices none;
    EXPECT_FALSE(caps::MakeJobSettings(none, &s, &error));
}

TEST(JobChoices, FieldsOfTheJobHeader) {
    JobSettings s;
    std::string error;
    caps::JobChoices c = Choices("pelk4_pclxl");
    c.mediaType = "labels";
    c.mediaSource = "manual";
    c.tonerSave = caps::TonerSave::Printer;
    c.powerSaveMinutes = 45;
    c.orientation = caps::Orientation::ReverseLandscape;
    ASSERT_TRUE(caps::MakeJobSettings(c, &s, &error)) << error;
    EXPECT_EQ(s.emulation, 4);
    EXPECT_EQ(Field(s, "ulPaperType"), "7");
    EXPECT_EQ(Field(s, "ulPaperSource"), "4");
    EXPECT_EQ(Field(s, "ulTonerSave"), "2");
    EXPECT_EQ(Field(s, "ulPowerSave"), "45");
    // One orientation choice becomes two flags: ReverseLandscape sets both the landscape flag and
    // the half turn.
    EXPECT_TRUE(s.landscape);
    EXPECT_TRUE(s.rotate180);
}

TEST(JobChoices, OneSidedIsExplicitWhereTheLanguageHasIt) {
    // The first element spells out std::pair because the element type is deduced from it; the bare
    // braces after it could not supply one.
    for (const auto& [driver, field] : {std::pair{"pelk4_tzpl", "3"}, {"pelk4_pclxl", "3"}, {"pelk4_pcl5e", "0"},
                                        {"pelk4_oldgdi", "0"}}) {
        JobSettings s;
        std::string error;
        ASSERT_TRUE(caps::MakeJobSettings(Choices(driver), &s, &error)) << error;
        EXPECT_EQ(Field(s, "ulDuplexMode"), field) << driver;
    }
}

TEST(JobChoices, DarknessInThreeSteps) {
    // The values sit on both sides of each threshold: -34 gives 1 while -33 gives 0, and 33 gives
    // 0 while 34 gives 2. The codes are not in order of darkness, as the middle step is 0.
    const std::pair<int, uint32_t> steps[] = {{-100, 1}, {-34, 1}, {-33, 0}, {0, 0}, {33, 0}, {34, 2}, {100, 2}};
    for (auto [darkness, density] : steps) EXPECT_EQ(caps::DensityFromDarkness(darkness), density) << darkness;
}

TEST(JobChoices, CustomSizes) {
    struct Case {
        // Hundredths of a millimetre, so 2540 is 25.4 mm, one inch.
        int w, h;
        bool ok;
        uint32_t paper;  // 0: custom
    } cases[] = {
        {21000, 29700, true, 5},   // A4 by size
        {29700, 21000, true, 5},   // A4 turned
        {21050, 29650, true, 5},   // within a millimetre
        {10000, 15000, true, 0},   // a card: custom
        {2540, 2540, true, 0},     // the smallest
        {2539, 5000, false, 0},
        {21591, 30000, false, 0},  // wider than the widest frame
        {20000, 35561, false, 0},  // longer than Legal
    };
    for (const Case& k : cases) {
        caps::JobChoices c = Choices("pelk4_tzpl");
        c.media = "custom";
        c.customWidth100mm = k.w;
        c.customHeight100mm = k.h;
        JobSettings s;
        std::string error;
        ASSERT_EQ(caps::MakeJobSettings(c, &s, &error), k.ok) << k.w << "x" << k.h << ": " << error;
        // A refused size has no settings worth checking.
        if (!k.ok) continue;
        // A size that matches a known paper is sent as that paper's number, so 21050 x 29650, half
        // a millimetre off A4 each way, still gives "5". Other sizes are sent as a text containing
        // "mm".
        if (k.paper != 0)
            EXPECT_EQ(s.paper, std::to_string(k.paper));
        else
            EXPECT_NE(s.paper.find("mm"), std::string::npos) << s.paper;
    }
}

TEST(CapabilityTable, PapersAndKeywords) {
    EXPECT_EQ(caps::Papers().size(), 14u);
    for (const caps::Paper& p : caps::Papers()) {
        // Addresses are compared, so each lookup must return the table's own entry. Two papers
        // sharing a name or a size would fail here, since one lookup can return only one of them.
        EXPECT_EQ(caps::FindPaperByPwg(p.pwg), &p);
        EXPECT_EQ(caps::FindPaperByPpd(p.ppd), &p);
        EXPECT_EQ(caps::FindPaperBySize(p.Width100mm(), p.Height100mm()), &p) << p.pwg;
        // The printable area lies inside the sheet, within the announced margins.
        EXPECT_LT(p.MarginX(), p.Width600() / 4);
        // Converts dots at 600 per inch to hundredths of a millimetre, rounding down: 100 dots
        // give 423, or 4.23 mm.
        EXPECT_LE(p.MarginX() * 2540 / 600, static_cast<uint32_t>(caps::MarginX100mm())) << p.pwg;
        EXPECT_LE(p.MarginY() * 2540 / 600, static_cast<uint32_t>(caps::MarginY100mm())) << p.pwg;
    }
    for (int m : caps::PowerSaveMinutes()) EXPECT_EQ(caps::PowerSaveFromKeyword(caps::PowerSaveKeyword(m)), m);
    // An unknown keyword gives -1; 20 minutes is also refused as a job choice above.
    EXPECT_EQ(caps::PowerSaveFromKeyword("after-20-min"), -1);
    for (auto t : {caps::TonerSave::Off, caps::TonerSave::On, caps::TonerSave::Printer}) {
        caps::TonerSave back{};
        // The return value is checked as well, because a failed lookup that left back at its zero
        // value could still equal t.
        EXPECT_TRUE(caps::TonerSaveFromKeyword(caps::TonerSaveKeyword(t), &back));
        EXPECT_EQ(back, t);
    }
}

}  // namespace
