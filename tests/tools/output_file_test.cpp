// The host's output writer: what each kind of target ends up holding when
// the output is committed, given up, or written beside another, and that no
// temporary file outlives the writer.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/common/scratch.h"
#include "tools/host/output_file.h"

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names in the folder other than the ones the test made.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputFile, CommittedWholeOrNotAtAll) {
    const struct {
        const char* name;
        const char* before;  // the target's contents before; nullptr: no file
        bool commit;
        const char* after;  // nullptr: no file
    } cases[] = {
        {"new file, committed", nullptr, true, "new"},
        {"new file, given up", nullptr, false, nullptr},
        {"file replaced when committed", "old", true, "new"},
        {"file kept when given up", "old", false, "old"},
    };
    for (const auto& c : cases) {
        ScratchFolder dir;
        const std::string path = dir.file("out.prn");
        if (c.before != nullptr) std::ofstream(path) << c.before;
        {
            OutputFile out;
            std::string error;
            ASSERT_TRUE(out.Open(path, &error)) << c.name << ": " << error;
            ASSERT_TRUE(out.Write("ne", 2) && out.Write(std::string("w"))) << c.name;
            // Nothing shows under the name before the commit.
            EXPECT_EQ(Contents(path), c.before != nullptr ? c.before : "") << c.name;
            if (c.commit) {
                EXPECT_TRUE(out.Commit(&error)) << c.name << ": " << error;
            }
        }
        if (c.after != nullptr) {
            EXPECT_EQ(Contents(path), c.after) << c.name;
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.prn"}) << c.name;
        } else {
            EXPECT_TRUE(Names(dir.path()).empty()) << c.name;
        }
    }
}

TEST(OutputFile, TargetsOfEveryKind) {
    ScratchFolder dir;
    std::string error;
    // A replaced file keeps its permissions.
    const std::string kept = dir.file("kept.prn");
    std::ofstream(kept) << "old";
    chmod(kept.c_str(), 0640);
    ASSERT_TRUE(WriteOutputFile(kept, "new", 3, &error)) << error;
    struct stat st{};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A link: the file it names is replaced, the link stays a link.
    const std::string link = dir.file("link.prn");
    ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteOutputFile(link, "linked", 6, &error)) << error;
    EXPECT_EQ(Contents(kept), "linked");
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // A device is written in place.
    EXPECT_TRUE(WriteOutputFile("/dev/null", "x", 1, &error)) << error;
    // A full device: the write fails at the commit, with the reason.
    EXPECT_FALSE(WriteOutputFile("/dev/full", "x", 1, &error));
    EXPECT_EQ(error, "cannot write /dev/full (No space left on device)");
    // A directory and a folder that does not exist cannot be created.
    OutputFile out;
    EXPECT_FALSE(out.Open(dir.path(), &error));
    EXPECT_EQ(error, "cannot create " + dir.path() + " (it is a directory)");
    EXPECT_FALSE(out.Open(dir.file("no/such.prn"), &error));
    EXPECT_EQ(error, "cannot create " + dir.file("no/such.prn") + " (No such file or directory)");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"kept.prn", "link.prn"}));
}

// Two writers of one name each write a file of their own; the last commit
// wins with its whole contents.
TEST(OutputFile, WritersOfOneNameDoNotMix) {
    ScratchFolder dir;
    const std::string path = dir.file("shared.prn");
    std::string error;
    OutputFile a, b;
    ASSERT_TRUE(a.Open(path, &error) && b.Open(path, &error)) << error;
    const std::string longer(200000, 'a'), shorter(1000, 'b');
    a.Write(longer);
    b.Write(shorter);
    ASSERT_TRUE(b.Commit(&error)) << error;
    EXPECT_EQ(Contents(path), shorter);
    ASSERT_TRUE(a.Commit(&error)) << error;
    EXPECT_EQ(Contents(path), longer);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"shared.prn"});
}

}  // namespace
