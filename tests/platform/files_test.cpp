// Files and folders: dispositions, reading, writing and seeking, sharing
// among this process's handles, temporary names, and the system directory.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/platform.h"
#include "tests/common/fixture.h"
#include "tests/common/scratch.h"

namespace {

// Runs the layer's Win32-style file calls on real files in a scratch folder and checks the outcome
// from outside, with streams, stat and std::filesystem. A typical test seeds a file with Put,
// opens it through Open, and looks at the handle, the last error and what is left on disk. The
// last error is one shared value, so it is read straight after the call under test. The PkTest
// hooks and environment variables are shared too: they steer failures, the open-file count and the
// folder lookups, and the tests that change variables put them back.
class FilesTest : public PlatformTest {
protected:
    ScratchFolder dir;

    // Fixes the security, attribute and template arguments so that tests vary only access, sharing
    // and disposition. A refused open comes back as INVALID_HANDLE_VALUE, and closing a good
    // handle is the caller's job.
    HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
        return CreateFileA(path.c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // Reads through a stream, not through the layer, so it takes no part in the sharing rules. A
    // missing file and an empty one both give "", so a caller that must tell them apart checks for
    // existence first.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next call. Existing contents are replaced.
    static void Put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
};

constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;

}  // namespace

TEST_F(FilesTest, DispositionsOnMissingAndExistingFiles) {
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;      // last error after the call
        const char* left; // contents afterwards ("-" = no file)
    } cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name per case keeps one case's file from deciding the next one's result.
        std::string path = dir.file("f" + std::to_string(n++));
        if (c.exists) Put(path, "old");
        HANDLE h = Open(path, GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << path;
        // Success has to write the error too. The second case leaves ERROR_FILE_EXISTS behind and
        // the third then expects ERROR_SUCCESS. Opening with CREATE_ALWAYS or OPEN_ALWAYS over an
        // existing file succeeds and still reports ERROR_ALREADY_EXISTS, which is how a caller
        // learns the file was there.
        EXPECT_EQ(GetLastError(), c.error) << path;
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        // Needed because Contents gives "" for a missing file as well, which would pass for a
        // truncated one.
        bool there = std::filesystem::exists(path);
        EXPECT_EQ(there ? Contents(path) : "-", c.left) << path;
    }
    // Refused opens must not be counted as open files either.
    EXPECT_EQ(PkTestOpenFiles(), 0);
}

TEST_F(FilesTest, CreatedFilesArePrivate) {
    std::string path = dir.file("private");
    HANDLE h = Open(path, kRW, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask keeps only the permission bits: read and write for the owner, nothing for group and
    // others. A umask can only take bits away, so the create call itself must ask for no more than
    // this.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    CloseHandle(h);
}

TEST_F(FilesTest, WriteSeekReadAndSize) {
    HANDLE h = Open(dir.file("data"), kRW, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "abcdefgh", 8, &done, nullptr));
    EXPECT_EQ(done, 8u);
    // Starts non-zero so that the check below proves the high part is written even for a small
    // file.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(h, &high), 8u);
    EXPECT_EQ(high, 0u);
    // Counted from the end: 8 - 3 = 5, which leaves "fgh" to read.
    EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 5u);
    char buf[8] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));
    EXPECT_EQ(done, 3u);  // stops at the end of the file
    EXPECT_EQ(std::string(buf, 3), "fgh");
    // Reading at the end of the file succeeds with a count of 0, so callers detect the end by the
    // count and not by a failure.
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_CURRENT), 3u);
    // From position 3 this would land on -7.
    EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NEGATIVE_SEEK});
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 3u);  // a failed seek does not move
    CloseHandle(h);
}

TEST_F(FilesTest, PointerBeyondFourGigabytesUsesTheHighPart) {
    HANDLE h = Open(dir.file("big"), kRW, 0, CREATE_ALWAYS);
    // The high part is read and written by the call: going in, 1 and 16 mean 4 GiB + 16; coming
    // out, it holds the upper half of the new position.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    ASSERT_TRUE(WriteFile(h, "x", 1, nullptr, nullptr));  // a sparse 4 GiB + 17 file
    // The byte at offset 4 GiB + 16 makes the size 4 GiB + 17, split into 1 and 17.
    DWORD sizeHigh = 0;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 17u);
    EXPECT_EQ(sizeHigh, 1u);
    // Without a high part the position must fit 32 bits.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    high = -1;  // -1 as 64 bits: one byte back
    // The two halves join into one signed offset: 4 GiB + 17 - 1 = 4 GiB + 16, returned as low
    // part 16 and high part 1.
    EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_END), 16u);
    EXPECT_EQ(high, 1);
    CloseHandle(h);
}

// The refusal follows the access the handle was opened with, not the file's permission bits: the
// second file is created readable and writable for its owner, yet its write-only handle cannot
// read.
TEST_F(FilesTest, AccessIsChecked) {
    Put(dir.file("ro"), "text");
    HANDLE r = Open(dir.file("ro"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(WriteFile(r, "x", 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    CloseHandle(r);
    HANDLE w = Open(dir.file("wo"), GENERIC_WRITE, 0, CREATE_NEW);
    char c;
    EXPECT_FALSE(ReadFile(w, &c, 1, nullptr, nullptr));
    CloseHandle(w);
}

// Two opens go together only if the check passes both ways: the second's access must be covered by
// the first's sharing, and the first's access by the second's sharing. In the fourth row the
// reader is welcome to the writer, but shares only reading while the first handle writes, so it is
// refused; the fifth row shares writing and passes.
TEST_F(FilesTest, SharingAmongOwnHandles) {
    struct Case {
        DWORD access1, share1, access2, share2;
        bool second;
    } cases[] = {
        {kRW, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // 2 must share writing
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_WRITE, true},
        {kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {kRW, 0, 0, 0, true},  // an attribute-only open never conflicts
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = dir.file("s" + std::to_string(n++));
        Put(path, "keep");
        HANDLE first = Open(path, c.access1, c.share1, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        // CREATE_ALWAYS would truncate: a refused open must leave the file alone.
        HANDLE second = Open(path, c.access2, c.share2, c.access2 & GENERIC_WRITE ? CREATE_ALWAYS
                                                                                 : OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second) << path;
        if (second == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
            EXPECT_EQ(Contents(path), "keep");
        } else {
            CloseHandle(second);
        }
        // Ends the first handle's claim on the file; the reopen below asks for exclusive use and
        // would be refused if either claim outlived its handle.
        CloseHandle(first);
        // Once closed, the file opens again whatever it was shared for.
        HANDLE again = Open(path, kRW, 0, OPEN_EXISTING);
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        CloseHandle(again);
    }
}

// A delete counts as a use that open handles must agree to: without FILE_SHARE_DELETE it is a
// sharing violation, with it the delete goes through while the handle is still open.
TEST_F(FilesTest, DeleteRespectsOpenHandles) {
    std::string path = dir.file("del");
    HANDLE h = Open(path, kRW, 0, CREATE_NEW);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    CloseHandle(h);
    h = Open(path, kRW, FILE_SHARE_DELETE, OPEN_EXISTING);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    CloseHandle(h);
    // The name is gone by now, so the error changes from a sharing violation to a missing file.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_FALSE(DeleteFileA(dir.path().c_str()));  // a folder
}

TEST_F(FilesTest, BackslashIsASeparatorAndWideNamesAreUtf8) {
    std::filesystem::create_directory(dir.file("sub"));
    // Mixes the scratch folder's forward slashes with backslashes. The bytes C3 A9 are the UTF-8
    // form of U+00E9, and the dot after them ends the hex escape.
    std::string windows = dir.path() + "\\sub\\w\xC3\xA9.wmp";
    HANDLE h = Open(windows, GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // A backslash is an ordinary character in a POSIX file name, so finding the file by its slash
    // path proves that a real folder was entered, not that one oddly named file was made.
    EXPECT_TRUE(std::filesystem::exists(dir.file("sub/w\xC3\xA9.wmp")));
    std::u16string wide = PkUtf16(dir.file("sub/w\xC3\xA9.wmp"));
    EXPECT_EQ(GetFileAttributesW(wide.c_str()), DWORD{FILE_ATTRIBUTE_NORMAL});
    h = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(DeleteFileW(wide.c_str()));
}

// Keeps three failures apart: a missing last name is ERROR_FILE_NOT_FOUND, a missing folder on the
// way is ERROR_PATH_NOT_FOUND, and opening a folder as a file is ERROR_ACCESS_DENIED.
TEST_F(FilesTest, AttributesAndMissingPaths) {
    EXPECT_EQ(GetFileAttributesA(dir.path().c_str()), DWORD{FILE_ATTRIBUTE_DIRECTORY});
    EXPECT_EQ(GetFileAttributesA(dir.file("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_EQ(Open(dir.file("no/such"), GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});
    EXPECT_EQ(Open(dir.path(), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
}

TEST_F(FilesTest, ForeignHandlesFail) {
    HANDLE h = Open(dir.file("c"), kRW, 0, CREATE_NEW);
    ASSERT_TRUE(CloseHandle(h));
    // Its address is readable memory that was never a handle, so a check for null or
    // INVALID_HANDLE_VALUE alone would not reject it. The closed handle h tests the same for a
    // value that was once good.
    int local;
    for (HANDLE bad : {h, INVALID_HANDLE_VALUE, static_cast<HANDLE>(&local), HANDLE{}}) {
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
        EXPECT_FALSE(WriteFile(bad, "x", 1, nullptr, nullptr));
        EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
    }
}

TEST_F(FilesTest, InjectedCreateAndWriteFailures) {
    // Fails the first create only, so the same open repeated below succeeds with CREATE_NEW, which
    // also shows that the failed one left no file.
    PkTestFailNth(PkFail::FileCreate, 1);
    EXPECT_EQ(Open(dir.file("a"), kRW, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a")));
    HANDLE h = Open(dir.file("a"), kRW, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // From the second write onwards all writes fail, unlike PkTestFailNth, which hits a single
    // call.
    PkTestFailFrom(PkFail::FileWrite, 2);
    DWORD done = 7;
    EXPECT_TRUE(WriteFile(h, "ab", 2, &done, nullptr));
    EXPECT_FALSE(WriteFile(h, "cd", 2, &done, nullptr));
    // The first write left 2 here; a failed write must set the count to 0 rather than leave the
    // old value standing.
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(WriteFile(h, "ef", 2, &done, nullptr));
    EXPECT_EQ(GetFileSize(h, nullptr), 2u);
    // Failed calls are counted too: one write that worked and two that did not.
    EXPECT_EQ(PkTestCalls(PkFail::FileWrite), 3);
    EXPECT_EQ(PkTestOpenFiles(), 1);
    PkTestReset();
    EXPECT_EQ(PkTestOpenFiles(), 0);
    // The reset closed the handle: the file is free again.
    h = Open(dir.file("a"), kRW, 0, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

// ------------------------------------------------------------------ folders

TEST_F(FilesTest, TempPathFollowsOverrideWithTrailingSlash) {
    PkTestSetTempDir(dir.path());
    char buf[MAX_PATH];
    // The returned length leaves out the terminator, so it can be used directly as the string's
    // length.
    DWORD n = GetTempPathA(MAX_PATH, buf);
    EXPECT_EQ(std::string(buf, n), dir.path() + "/");
    // A short buffer gets nothing and learns the size needed.
    char small[4] = "xyz";
    // On success the length excludes the terminator, but the size needed includes it, hence n + 1.
    // A result larger than the buffer passed in therefore means that nothing was stored.
    EXPECT_EQ(GetTempPathA(sizeof small, small), n + 1);
    EXPECT_STREQ(small, "xyz");
    char16_t wide[MAX_PATH];
    EXPECT_EQ(GetTempPathW(MAX_PATH, wide), n);
    EXPECT_EQ(PkUtf8(wide), dir.path() + "/");
}

TEST_F(FilesTest, TempPathFromEnvironment) {
    const char* old = getenv("TMPDIR");
    // Copied because setenv and unsetenv may invalidate the pointer that getenv returned.
    std::string saved = old != nullptr ? old : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    char buf[MAX_PATH];
    GetTempPathA(MAX_PATH, buf);
    EXPECT_EQ(std::string(buf), dir.path() + "/");
    unsetenv("TMPDIR");
    GetTempPathA(MAX_PATH, buf);
    EXPECT_STREQ(buf, "/tmp/");
    // If the variable was not set before, the unsetenv above has already restored that state. The
    // checks in between are EXPECT, which do not leave the function, so this line is reached.
    if (old != nullptr) setenv("TMPDIR", saved.c_str(), 1);
}

TEST_F(FilesTest, TempNamesAreUniqueAndCreatedExclusively) {
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        char name[MAX_PATH];
        // Number 0 asks the call to pick a number and create the file. The files stay in place
        // during the loop, so later calls have to find free names.
        UINT number = GetTempFileNameA(dir.path().c_str(), "FBpage", 0, name);
        ASSERT_NE(number, 0u);
        std::string s = name;
        EXPECT_EQ(s.rfind(dir.path() + "/FBp", 0), 0u) << s;  // prefix cut to 3 characters
        EXPECT_EQ(s.substr(s.size() - 4), ".tmp");
        struct stat st;
        ASSERT_EQ(stat(name, &st), 0) << s;
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        names.insert(s);
    }
    // A set drops duplicates, so 50 entries mean that no name came back twice.
    EXPECT_EQ(names.size(), 50u);
}

TEST_F(FilesTest, TempNameSkipsExistingFiles) {
    char probe[MAX_PATH];
    // A number other than 0 is used as given and appears in the name in hexadecimal.
    ASSERT_EQ(GetTempFileNameA(dir.path().c_str(), "z", 0x1234, probe), 0x1234u);
    EXPECT_EQ(std::string(probe), dir.path() + "/z1234.tmp");
    EXPECT_FALSE(std::filesystem::exists(probe));  // a given number creates nothing
    // Numbers are tried in turn: occupy the next five, the call takes the sixth.
    char name[MAX_PATH];
    UINT first = GetTempFileNameA(dir.path().c_str(), "z", 0, name);
    ASSERT_NE(first, 0u);
    auto after = [](UINT u) { return u == 0xFFFF ? 1u : u + 1; };  // 0 is never a number
    // Walks from the number just handed out. If that were 0xFFFE, the loop would occupy FFFF, 1,
    // 2, 3 and 4, and the next call would have to return 5.
    UINT u = first;
    for (int i = 0; i < 5; ++i) {
        u = after(u);
        char n[32];
        // The spelling must match the call's own, in upper-case hex without leading zeros, or
        // these files would not stand in its way.
        snprintf(n, sizeof n, "/z%X.tmp", u);
        std::ofstream(dir.path() + n) << "taken";
    }
    EXPECT_EQ(GetTempFileNameA(dir.path().c_str(), "z", 0, name), after(u));
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0);
    // An empty file shows that a new one was made and none of the files holding "taken" was handed
    // out.
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(FilesTest, TempNameFailures) {
    char name[MAX_PATH];
    PkTestFailNth(PkFail::FileCreate, 1);
    EXPECT_EQ(GetTempFileNameA(dir.path().c_str(), "pg", 0, name), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(GetTempFileNameA(dir.file("missing").c_str(), "pg", 0, name), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});
    // Leaves 8 characters of MAX_PATH, but a slash, "pg", one digit and ".tmp" take 8 and the
    // terminator a ninth, so no number can fit. The folder does not exist either, so the expected
    // error also requires the length to be checked before the folder.
    std::string deep(MAX_PATH - 8, 'd');
    EXPECT_EQ(GetTempFileNameA(deep.c_str(), "pg", 0, name), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_BUFFER_OVERFLOW});
    char16_t wide[MAX_PATH];
    std::u16string folder = PkUtf16(dir.path());
    EXPECT_NE(GetTempFileNameW(folder.c_str(), u"pg", 0, wide), 0u);
    EXPECT_EQ(PkUtf8(wide).rfind(dir.path() + "/pg", 0), 0u);
}

// The rows remove one source at a time to show the order: the test override, PELK4_SYSTEM_DIR,
// XDG_DATA_HOME, then HOME. The first two name the folder itself, while the others get a subfolder
// added. A null entry means the source is not set.
TEST_F(FilesTest, SystemDirectoryRulesAndCreation) {
    struct Case {
        const char* override_;
        const char* pelk4;
        const char* xdg;
        const char* home;
        std::string expected;  // below the scratch folder
    } cases[] = {
        {"ovr/a", "sys/b", "xdg", "home", "ovr/a"},
        {nullptr, "sys/b/", "xdg", "home", "sys/b"},
        {nullptr, nullptr, "xdg", "home", "xdg/pelk4"},
        {nullptr, nullptr, nullptr, "home", "home/.local/share/pelk4"},
    };
    const char* vars[] = {"PELK4_SYSTEM_DIR", "XDG_DATA_HOME", "HOME"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = getenv(vars[i]);
        had[i] = v != nullptr;
        saved[i] = had[i] ? v : "";
    }
    for (const Case& c : cases) {
        // Drops the override of the case before; if it stayed, "ovr/a" would win in the later rows
        // too.
        PkTestReset();
        if (c.override_ != nullptr) PkTestSetSystemDir(dir.file(c.override_));
        const char* values[] = {c.pelk4, c.xdg, c.home};
        for (int i = 0; i < 3; ++i) {
            if (values[i] != nullptr)
                setenv(vars[i], dir.file(values[i]).c_str(), 1);
            else
                unsetenv(vars[i]);
        }
        char buf[MAX_PATH];
        UINT n = GetSystemDirectoryA(buf, MAX_PATH);
        EXPECT_EQ(std::string(buf, n), dir.file(c.expected));
        // Asking for the folder also creates it, with its missing parents: nothing here makes
        // "home/.local/share" beforehand.
        EXPECT_TRUE(std::filesystem::is_directory(dir.file(c.expected))) << c.expected;
        char small[2];
        EXPECT_EQ(GetSystemDirectoryA(small, sizeof small), n + 1);
    }
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(vars[i], saved[i].c_str(), 1);
        else
            unsetenv(vars[i]);
    }
}

TEST_F(FilesTest, SystemDirectoryThatCannotBeCreated) {
    // A plain file where a parent folder is needed makes creation fail whatever rights the test
    // runs with, which a read-only folder would not do for root.
    Put(dir.file("plain"), "");
    PkTestSetSystemDir(dir.file("plain/pelk4"));
    char buf[MAX_PATH];
    EXPECT_EQ(GetSystemDirectoryA(buf, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});
}

TEST_F(FilesTest, SystemDirectoryJoinedWithBackslashName) {
    PkTestSetSystemDir(dir.path());
    char16_t sys[MAX_PATH];
    UINT n = GetSystemDirectoryW(sys, MAX_PATH);
    ASSERT_GT(n, 0u);
    // The folder comes back without a trailing slash, so the caller adds the separator, here a
    // backslash after a path with forward slashes.
    std::u16string path = std::u16string(sys, n) + u"\\pelk4.wmp";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(std::filesystem::exists(dir.file("pelk4.wmp")));
}
