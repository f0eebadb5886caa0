// Job headers and tailers byte for byte, for every emulation code.
#include <string>

#include "output/job_framing.h"
#include "tests/common/output_page.h"

namespace {

class JobFraming : public OutputTest {
protected:
    static std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
    // The emulation code picks the writer at the moment of the call: code 4 has its own header
    // function, the others share one. Tests must set ubEmulation first.
    std::string Header() { return Text(Written(f->ubEmulation == 4 ? WritePCLXLPJLHeaderData : WritePJLHeaderData)); }
    std::string Tailer() { return Text(Written(WritePJLTailerData)); }
};

// Expected start of each header in the table below, with the panel settings left as the fixture
// sets them. The blank after "POWERSAVE = OFF" belongs to the expected bytes.
const std::string kPanelDefaults =
    "\x1B%-12345X"
    "@PJL SET PAPERTYPE = OFF\r\n"
    "@PJL SET DENSITY = 3\r\n"
    "@PJL SET ECONOMODE = OFF\r\n"
    "@PJL DEFAULT POWERSAVE = OFF \r\n"
    "@PJL SET JAMRECOVERY = OFF\r\n"
    "@PJL SET REPRINT = OFF\r\n"
    "@PJL SET ALTITUDE = LOW\r\n";

TEST_F(JobFraming, HeaderOfEachLanguage) {
    struct Case {
        uint8_t emulation;
        uint32_t duplex;
        std::string tail;
    } cases[] = {
        {0, 0, "@PJL ENTER LANGUAGE = TZPL\r\n"},
        {1, 1, "@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=LONGEDGE\r\n@PJL ENTER LANGUAGE = TZPL\r\n"},
        {2, 2, "@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=SHORTEDGE\r\n@PJL ENTER LANGUAGE = TZPL\r\n"},
        {2, 3, "@PJL SET DUPLEX=OFF\r\n@PJL ENTER LANGUAGE = TZPL\r\n"},
        {3, 0, "@PJL ENTER LANGUAGE = PCL\r\n\x1B" "E\x1B&l2X"},
        {3, 3, "@PJL ENTER LANGUAGE = PCL\r\n\x1B" "E\x1B&l2X\x1B&l3S"},
        {5, 1, "@PJL ENTER LANGUAGE = BRISK\r\n$PJL JOB START\r\n"},
        {9, 1, "@PJL ENTER LANGUAGE = TZPL\r\n"},
    };
    for (const Case& c : cases) {
        f->ubEmulation = c.emulation;
        f->ulDuplexMode = c.duplex;
        f->usCopies = 2;
        EXPECT_EQ(Printable(Bytes(Header())), Printable(Bytes(kPanelDefaults + c.tail)))
            << "emulation " << int(c.emulation) << " duplex " << c.duplex;
    }
}

TEST_F(JobFraming, PanelSettingLines) {
    struct Case {
        const char* name;
        void (*set)(FRAME*);
        std::string present;
        // An empty string in present or absent switches that check off.
        std::string absent;
    } cases[] = {
        {"toner save on", [](FRAME* p) { p->usTonerSave = 1; }, "@PJL SET ECONOMODE = ON\r\n", "OFF\r\n@PJL DEFAULT"},
        {"toner save by printer", [](FRAME* p) { p->usTonerSave = 2; }, "", "ECONOMODE"},
        {"toner save 7", [](FRAME* p) { p->usTonerSave = 7; }, "@PJL SET ECONOMODE = OFF\r\n", ""},
        {"power save 20", [](FRAME* p) { p->usPowerSave = 20; },
         "@PJL DEFAULT POWERSAVE = ON\r\n@PJL DEFAULT POWERSAVETIME = 5\r\n", "= OFF "},
        {"power save 45", [](FRAME* p) { p->usPowerSave = 45; }, "@PJL DEFAULT POWERSAVETIME = 45\r\n", ""},
        {"paper type thick", [](FRAME* p) { p->usPaperType = 2; }, "@PJL SET PAPERTYPE = THICK\r\n", ""},
        {"paper type 11", [](FRAME* p) { p->usPaperType = 11; }, "@PJL SET PAPERTYPE = OFF\r\n", ""},
        {"density dark", [](FRAME* p) { p->usDensity = 2; }, "@PJL SET DENSITY = 5\r\n", ""},
        {"jam recovery", [](FRAME* p) { p->ulJamRecovery = 1; }, "@PJL SET JAMRECOVERY = ON\r\n", ""},
        {"reprint", [](FRAME* p) { p->ulReprint = 9; }, "@PJL SET REPRINT = ON\r\n", ""},
        {"altitude", [](FRAME* p) { p->usAltitude = 1; }, "@PJL SET ALTITUDE = HIGH\r\n", ""},
    };
    for (const Case& c : cases) {
        // Each case changes the shared frame, so it is copied first and put back afterwards;
        // otherwise settings would pile up from case to case.
        FRAME saved = *f;
        c.set(f);
        std::string h = Header();
        if (!c.present.empty()) {
            EXPECT_NE(h.find(c.present), std::string::npos) << c.name << ": " << h;
        }
        if (!c.absent.empty()) {
            EXPECT_EQ(h.find(c.absent), std::string::npos) << c.name << ": " << h;
        }
        *f = saved;
    }
}

// Only the timeout and RET values vary; the resolution line is 600 whatever the page uses.
std::string XLText(const std::string& timeout, const std::string& ret) {
    return "\x1B%-12345X"
           "@PJL COMMENT KORVANE PCL XL Driver\r\n"
           "@PJL COMMENT for Windows NT 4.0\r\n"
           "@PJL SET RESOLUTION=600\r\n"
           "@PJL SET PAPERTYPE=OFF\r\n"
           "@PJL DEFAULT TIMEOUT = " + timeout + "\r\n"
           "@PJL SET DENSITY = 3\r\n"
           "@PJL SET ECONOMODE = OFF\r\n"
           "@PJL DEFAULT POWERSAVE = OFF \r\n"
           "@PJL SET RET = " + ret + "\r\n"
           "@PJL SET BANNERSHEET=OFF\r\n"
           "@PJL SET TIMESTAMP=OFF\r\n"
           "@PJL ENTER LANGUAGE = PCLXL\r\n";
}

std::string XLSession(uint16_t dpi) {
    std::string s = ") HP-PCL XL;2;0;Comment pelk4 raster";
    // The length is passed explicitly because the string contains a zero byte, at which a plain C
    // string would end.
    s += std::string("\x20\x20\x00\x0A", 4);
    // The resolution goes out twice, low byte first: 600 is 0x0258, so 58 02 58 02, and 300 is
    // 0x012C, so 2C 01 2C 01.
    s += std::string("\xD1", 1) + char(dpi & 0xFF) + char(dpi >> 8) + char(dpi & 0xFF) + char(dpi >> 8) + "\xF8\x89";
    s += std::string("\xC0\x00\xF8\x86\xC0\x02\xF8\x8F\x41\xC0\x00\xF8\x88\xC0\x01\xF8\x82\x48", 18);
    s += std::string("\xC0\x00\xF8\x28", 4);
    return s;
}

TEST_F(JobFraming, PclXlHeader) {
    f->ubEmulation = 4;
    f->usPaperSize = 5;
    f->usPaperSource = 2;
    f->ulTimeout = 300;
    f->usRetMode = 2;
    // Paper size and source are translated, not copied: size 5 is sent as 2 and source 2 as 5.
    // Source 4 becomes 2 in the second half.
    std::string want = XLText("300", "GRAY") + XLSession(600) + std::string("\xC0\x02\xF8\x25\xC0\x05\xF8\x26", 8);
    EXPECT_EQ(Printable(Bytes(Header())), Printable(Bytes(want)));

    // 300 dpi: the PJL resolution stays 600, the unit follows the page; a
    // custom size replaces the media size; timeout 45 is sent as 15.
    f->usResolution = 300;
    f->usPaperSize = 15;
    f->usMediaParam = 0x101;
    f->usCustomWidth = 3000;
    f->usCustomHeight = 4500;
    f->usPaperSource = 4;
    f->ulTimeout = 45;
    f->usRetMode = 0;
    f->ulDuplexMode = 2;
    std::string text = XLText("15", "OFF");
    // The duplex lines belong between the resolution and the paper type, so they are inserted into
    // the common text there.
    text.insert(text.find("@PJL SET PAPERTYPE"), "@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=SHORTEDGE\r\n");
    want = text + XLSession(300) +
           std::string("\xC0\x01\xF8\x30\xD1\xB8\x0B\x94\x11\xF8\x2F\xC0\x02\xF8\x26", 15);
    EXPECT_EQ(Printable(Bytes(Header())), Printable(Bytes(want)));
}

TEST_F(JobFraming, TailerOfEachLanguage) {
    struct Case {
        uint8_t emulation;
        std::string bytes;
    } cases[] = {
        {0, "\x09\x1B%-12345X"},
        {2, "\x09\x1B%-12345X"},
        {3, "\x1B%-12345X"},
        {4, "\x49\x42\x1B%-12345X"},
        {5, "$PJL EOJ\r\n$PJL SYNC\r\n$PJL RELEASE 0 2047\r\n$PJL GARBAGE\r\n\x1B%-12345X\r\n"},
        {7, "\x09\x1B%-12345X"},
    };
    for (const Case& c : cases) {
        f->ubEmulation = c.emulation;
        EXPECT_EQ(Printable(Bytes(Tailer())), Printable(Bytes(c.bytes))) << int(c.emulation);
    }
}

TEST_F(JobFraming, NothingWithoutAWorkBlock) {
    PkTestFailNth(PkFail::GlobalAlloc, 1);
    EXPECT_EQ(Header(), "");
    f->ubEmulation = 0;
    // The first injected failure was used up by the header, so it is armed again. Code 0 is chosen
    // because its tailer normally starts with the byte 0x09, which must be missing here too.
    PkTestFailNth(PkFail::GlobalAlloc, 1);
    EXPECT_EQ(Tailer(), "") << "not even the end-of-job byte";
}

}  // namespace
