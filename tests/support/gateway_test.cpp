// The utility-module gateway and the settings lookups, against the real
// libpelk4su.so of the edition and a module that lacks the settings reader.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/gateway.h"
#include "support/settings.h"
#include "support/text.h"
#include "tests/common/fixture.h"
#include "tests/common/settings.h"

namespace {

std::string Utf8(const TCHAR* s) { return TextToUtf8(s); }

class GatewayTest : public PlatformTest {
protected:
    // A module handle whose file is `path`.
    HMODULE ModuleAt(const std::string& path) {
        PkTestSetModulePath("fake.dll", path);
        return GetModuleHandleA("fake.dll");
    }
    std::string TempDir() {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        return dir;
    }
    // The four lookups as text: emulation, then the three overlay texts.
    std::vector<std::string> LookupAll() {
        TCHAR buf[kSettingsTextChars];
        std::vector<std::string> out{std::to_string(GetEmulation())};
        GetOverlayCreateSTR(buf);
        out.push_back(Utf8(buf));
        GetOverlayCreateSTR1(buf);
        out.push_back(Utf8(buf));
        GetOverlayLoadSTR(buf);
        out.push_back(Utf8(buf));
        return out;
    }
    const std::vector<std::string> kDefaults{"1", "Create Overlay",
                                             "Do you want to create the following overlay ?",
                                             "Download New Page Overlay"};
};

TEST_F(GatewayTest, FindFileBuildsTheUtilityModulePath) {
    struct Case {
        const char* module;
        const char* expected;
    } cases[] = {
        {"/opt/pk/libpelk4um.so", "/opt/pk/libpelk4su.so"},      // lower case is found
        {"/opt/pk/LIBPELK4UM.SO", "/opt/pk/LIBPELK4SU.SO"},
        {"/opt/Pk/LibPelk4Um.So", "/opt/Pk/LibPelk4Su.So"},      // the case is kept letter by letter
        {"/srv/um.so.d/libpelk4um.so", "/srv/su.so"},            // cut at the first occurrence
    };
    for (const Case& c : cases) {
        char out[kUIMPathChars];
        EXPECT_EQ(iUIM_FindFile(ModuleAt(c.module), nullptr, kUIMFindText, kUIMReplaceText, out), 1)
            << c.module;
        EXPECT_STREQ(out, c.expected);
    }
    EXPECT_TRUE(PkTestMessageBoxes().empty());
}

TEST_F(GatewayTest, FindFileFallbackAndUnchangedPath) {
    char out[kUIMPathChars];
    EXPECT_EQ(iUIM_FindFile(nullptr, "/x/pelk4um.so", kUIMFindText, kUIMReplaceText, out), 1);
    EXPECT_STREQ(out, "/x/pelk4su.so");
    EXPECT_EQ(iUIM_FindFile(ModuleAt("/y/any.so"), nullptr, nullptr, kUIMReplaceText, out), 1);
    EXPECT_STREQ(out, "/y/any.so");
    EXPECT_TRUE(PkTestMessageBoxes().empty());
}

TEST_F(GatewayTest, FindFileFailuresShowTheirBox) {
    const std::string longPath = "/" + std::string(300, 'd') + "/libpelk4um.so";
    struct Case {
        const char* module;  // NULL: no module handle
        const char* fallback;
        const char* text;    // the box's text begins so
    } cases[] = {
        {"/opt/pk/libpelk4.so", nullptr, "iPSh_FindFile: invalid BRISKUI library name"},
        {nullptr, nullptr, "Can't load BRISKUI-Utilities library (code "},  // no path at all
        {nullptr, longPath.c_str(), "Can't load BRISKUI-Utilities library (code "},
        // A module path cut to the buffer would name another file.
        {longPath.c_str(), nullptr, "Can't load BRISKUI-Utilities library (code "},
    };
    for (const Case& c : cases) {
        PkTestReset();
        char out[kUIMPathChars];
        HMODULE module = c.module != nullptr ? ModuleAt(c.module) : nullptr;
        EXPECT_EQ(iUIM_FindFile(module, c.fallback, kUIMFindText, kUIMReplaceText, out), 0);
        ASSERT_EQ(PkTestMessageBoxes().size(), 1u) << c.text;
        EXPECT_EQ(PkTestMessageBoxes()[0].text.rfind(c.text, 0), 0u) << PkTestMessageBoxes()[0].text;
    }
    // The missing-name box shows no code.
    PkTestReset();
    char out[kUIMPathChars];
    iUIM_FindFile(ModuleAt("/opt/libpelk4.so"), nullptr, kUIMFindText, kUIMReplaceText, out);
    EXPECT_EQ(PkTestMessageBoxes().at(0).text, "iPSh_FindFile: invalid BRISKUI library name");
}

TEST_F(GatewayTest, WithoutSettingsEveryLookupYieldsItsDefault) {
    EXPECT_EQ(LookupAll(), kDefaults);
    EXPECT_TRUE(PkTestMessageBoxes().empty());
}

TEST_F(GatewayTest, LookupsReadTheSettingsFile) {
    struct Case {
        std::string ini;
        std::vector<std::string> expected;
    } cases[] = {
        {"[Driver Data]\nEmulation=3\nOVERLAYCREATE_STR=Make overlay\n"
         "OVERLAYCREATE_STR1=Create it?\nOVERLAYLOAD_STR=Load overlay\n",
         {"3", "Make overlay", "Create it?", "Load overlay"}},
        // Section and keys without regard to case; hexadecimal numbers, the
        // whole number (never cut to a code the file did not name).
        {"[driver data]\nemulation = 0x105\n", {"261", kDefaults[1], kDefaults[2], kDefaults[3]}},
        // Not a number, another section, a key given twice: default, default, first one.
        {"[Driver Data]\nEmulation=four\n[Other]\nOVERLAYLOAD_STR=x\n[Driver Data]\n"
         "OVERLAYCREATE_STR=first\nOVERLAYCREATE_STR=second\n",
         {"1", "first", kDefaults[2], kDefaults[3]}},
        // A value on a line too long for the parser is not used cut short.
        {"[Driver Data]\nOVERLAYCREATE_STR=" + std::string(250, 'w') + "\nEmulation=0\n",
         {"0", kDefaults[1], kDefaults[2], kDefaults[3]}},
        // Texts are UTF-8 in the file.
        {"[Driver Data]\nOVERLAYLOAD_STR=\xC3\x9C" "berlagerung laden\n",
         {"1", kDefaults[1], kDefaults[2], "\xC3\x9C" "berlagerung laden"}},
    };
    for (const Case& c : cases) {
        TestSettings settings(c.ini);
        EXPECT_EQ(LookupAll(), c.expected) << c.ini;
    }
    EXPECT_TRUE(PkTestMessageBoxes().empty());
}

TEST_F(GatewayTest, EveryLookupLoadsAndReleasesTheModule) {
    TestSettings settings("[Driver Data]\nEmulation=2\n");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(GetEmulation(), static_cast<uint32_t>(2 + round));
        EXPECT_EQ(xUIM_HInst, nullptr);
        // The module is not left in the process between lookups.
        EXPECT_EQ(GetModuleHandleA("libpelk4su.so"), nullptr);
        settings.Rewrite("[Driver Data]\nEmulation=3\n");
    }
}

TEST_F(GatewayTest, MissingExportShowsItsBoxOncePerLookup) {
    SetRendererPath(std::string(PELK4_BINARY_DIR) + "/lib/noexport/libpelk4um.so");
    EXPECT_EQ(LookupAll(), kDefaults);
    const auto& boxes = PkTestMessageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    for (const PkTestBox& box : boxes) {
        EXPECT_EQ(box.text, "Can't find a function in BRISK Utilities library");
        EXPECT_EQ(box.caption, "BRISKUI Utilties Gateway-32 error");
        EXPECT_EQ(box.type, UINT(MB_OK | MB_ICONERROR | MB_SYSTEMMODAL));
    }
    EXPECT_EQ(xUIM_HInst, nullptr);
}

TEST_F(GatewayTest, ModuleThatCannotBeLoadedShowsCodeAndSystemText) {
    // A folder with no utility module, and one whose module is not a library.
    const std::string none = TempDir() + "pelk4-gateway-none";
    const std::string bad = TempDir() + "pelk4-gateway-bad";
    const std::string badModule = bad + "/libpelk4su.so";
    std::filesystem::create_directories(bad);
    std::ofstream(badModule) << "not a shared object";
    for (const std::string& dir : {none, bad}) {
        PkTestReset();
        SetRendererPath(dir + "/libpelk4um.so");
        EXPECT_EQ(GetEmulation(), 1u);
        ASSERT_EQ(PkTestMessageBoxes().size(), 1u) << dir;
        char system[512];
        ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 ERROR_MOD_NOT_FOUND, 0, system, sizeof system, nullptr),
                  0u);
        EXPECT_EQ(PkTestMessageBoxes()[0].text,
                  "Can't load BRISKUI-Utilities library (code 126)\n" + std::string(system));
    }
    std::remove(badModule.c_str());
}

TEST_F(GatewayTest, TextLookupWritesNothingPastItsBuffer) {
    const std::string text(181, 'x');  // the longest value a line of 199 characters holds
    TestSettings settings("[Driver Data]\nOVERLAYCREATE_STR=" + text + "\n");
    TCHAR buf[kSettingsTextChars + 1];
    for (TCHAR& c : buf) c = TCHAR('#');
    GetOverlayCreateSTR(buf);
    EXPECT_EQ(Utf8(buf), text);
    EXPECT_EQ(buf[kSettingsTextChars], TCHAR('#'));
}

}  // namespace
