// Modules: loading a real shared object, resolving and freeing it, finding
// loaded modules by Windows-style names, and their file names.
#include <unistd.h>

#include <climits>
#include <cmath>

#include "platform/platform.h"
#include "tests/common/fixture.h"

namespace {

// Tests module handles on a real shared object, the platform library from the build tree. The
// tests load it by full path, look up symbols and names through the handle, and free it again.
// Handles also come from the running program, from an address inside a module, and from a path
// that a test registers for a module with no file behind it. The layer keeps its own record of
// what it has loaded, so a handle must be freed once per load, and PkTestReset gives up those
// still held.
const std::string kLibrary = std::string(PELK4_BINARY_DIR) + "/lib/libpelk4platform.so";

class ModulesTest : public PlatformTest {
protected:
    // Builds the string from the returned length, so a failed call, which returns 0, gives an
    // empty string.
    static std::string FileName(HMODULE h) {
        char buf[PATH_MAX];
        DWORD n = GetModuleFileNameA(h, buf, sizeof buf);
        return std::string(buf, n);
    }
};

// Asks the kernel for the program's path, independently of the layer. readlink adds no terminator
// and returns -1 on failure, so the length comes from its result and a failure gives an empty
// string.
std::string ProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

TEST_F(ModulesTest, LoadResolveFree) {
    HMODULE h = LoadLibraryA(kLibrary.c_str());
    ASSERT_NE(h, nullptr) << kLibrary;
    // Exports are looked up by their mangled C++ names; this one is GetLastError() with no
    // parameters.
    EXPECT_NE(GetProcAddress(h, "_Z12GetLastErrorv"), nullptr);
    EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_PROC_NOT_FOUND});
    // Internal functions of the library are not exported.
    EXPECT_EQ(GetProcAddress(h, "_Z9PkFailNow6PkFail"), nullptr);
    EXPECT_EQ(GetProcAddress(h, "_Z12PkTestResetv"), nullptr);
    EXPECT_EQ(FileName(h), kLibrary);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_FALSE(FreeLibrary(h));  // freed more often than loaded
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    EXPECT_FALSE(FreeLibrary(nullptr));
    int local;
    // A stack address must be rejected by looking it up among the known modules, as it is not
    // null.
    EXPECT_FALSE(FreeLibrary(&local));
}

TEST_F(ModulesTest, MissingLibrary) {
    EXPECT_EQ(LoadLibraryA("/no/such/LIBPELK4SU.SO"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_MOD_NOT_FOUND});
    int local;
    EXPECT_EQ(GetProcAddress(&local, "x"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    char buf[16] = "untouched";
    EXPECT_EQ(GetModuleFileNameA(&local, buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_MOD_NOT_FOUND});
}

TEST_F(ModulesTest, ModuleHandleByName) {
    HMODULE h = LoadLibraryA(kLibrary.c_str());
    ASSERT_NE(h, nullptr);
    struct Case {
        // Case is ignored. The file's own name matches, and so does the Windows form, where "lib"
        // may be left out and the ending is ".dll" or absent. Leaving out "lib" but keeping ".so"
        // fits neither form, so "pelk4platform.so" is not found.
        const char* name;
        bool found;
    } cases[] = {
        {"libpelk4platform.so", true},  {"LIBPELK4PLATFORM.SO", true},
        {"pelk4platform.dll", true},    {"PELK4PLATFORM.DLL", true},
        {"libpelk4platform.dll", true}, {"pelk4platform", true},
        {"pelk4platfor.dll", false},    {"xpelk4platform.dll", false},
        {"pelk4platform.so", false},    {"pelk4platform.dl", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetModuleHandleA(c.name), c.found ? h : nullptr) << c.name;
        std::u16string wide = PkUtf16(c.name);
        EXPECT_EQ(GetModuleHandleW(wide.c_str()), c.found ? h : nullptr) << c.name;
    }
    EXPECT_EQ(GetModuleHandleA(kLibrary.c_str()), h);  // by full path
    FreeLibrary(h);
}

TEST_F(ModulesTest, OwnModuleAndProgram) {
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    // Static, so that it lies in the program's own data and its address belongs to the program's
    // module.
    static int here;
    EXPECT_EQ(PkModuleOfAddress(&here), program);
    EXPECT_EQ(FileName(nullptr), ProgramPath());
    EXPECT_EQ(FileName(program), ProgramPath());
    // The typed pointer selects the double version of the overloaded std::cos; a plain cast to an
    // address could not choose one.
    double (*cosine)(double) = std::cos;
    HMODULE libm = PkModuleOfAddress(reinterpret_cast<const void*>(cosine));
    ASSERT_NE(libm, nullptr);
    EXPECT_NE(libm, program);
    EXPECT_NE(FileName(libm).find("libm"), std::string::npos);
    int local;
    EXPECT_EQ(PkModuleOfAddress(&local), nullptr);  // the stack is no module
}

TEST_F(ModulesTest, FileNameIsCutLikeWindows) {
    HMODULE h = LoadLibraryA(kLibrary.c_str());
    char buf[6];
    // Six bytes hold five characters and the terminator. A cut name returns the buffer size, 6,
    // rather than the length stored, so a result equal to the size signals the cut.
    EXPECT_EQ(GetModuleFileNameA(h, buf, sizeof buf), 6u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
    EXPECT_EQ(std::string(buf), kLibrary.substr(0, 5));
    char16_t wide[PATH_MAX];
    DWORD n = GetModuleFileNameW(h, wide, PATH_MAX);
    EXPECT_EQ(PkUtf8(wide), kLibrary);
    EXPECT_EQ(n, kLibrary.size());
    FreeLibrary(h);
}

TEST_F(ModulesTest, TestPathForModuleWithoutFile) {
    PkTestReset();  // the fixture gives the renderer a path of the build tree
    EXPECT_EQ(GetModuleHandleA("pelk4um.dll"), nullptr);
    // The path need not exist: the module is registered by name only, and the lookups below find
    // it by the Windows name in another case and by the file name in the path.
    PkTestSetModulePath("pelk4um.dll", "/opt/pelk4/lib/libpelk4um.so");
    HMODULE h = GetModuleHandleA("PELK4UM.DLL");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetModuleHandleA("libpelk4um.so"), h);
    EXPECT_EQ(FileName(h), "/opt/pelk4/lib/libpelk4um.so");
    PkTestReset();
    EXPECT_EQ(GetModuleHandleA("pelk4um.dll"), nullptr);
}

TEST_F(ModulesTest, ResetFreesLoadedLibraries) {
    HMODULE h = LoadLibraryA(kLibrary.c_str());
    ASSERT_NE(h, nullptr);
    PkTestReset();
    EXPECT_FALSE(FreeLibrary(h));  // no longer held by the layer
}
