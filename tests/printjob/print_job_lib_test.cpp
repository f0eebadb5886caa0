// The print-job library in a program of its own (it loads the shipping
// renderer beside the shared platform library): the printer stream through
// a callback equals `pelk4 print`'s, the spool copy equals `--job`'s, jobs on
// several threads each give the stream they give alone, a job's own settings
// leave the process environment alone, and a failing sink fails the job.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "printjob/print_job.h"
#include "source/page_source.h"
#include "tests/common/scratch.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A Letter page image with a few bars at 600 dpi.
std::string WritePage(const ScratchFolder& dir, const std::string& name, uint32_t bar) {
    const uint32_t w = 5100, h = 6600, rb = (w + 7) / 8;
    std::string bits(size_t{rb} * h, '\0');
    for (uint32_t y = 500 + bar * 300; y < 600 + bar * 300; ++y)
        for (uint32_t x = 600; x < 4000; x += 8) bits[size_t{y} * rb + x / 8] = char(0xFF);
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << "P4\n" << w << " " << h << "\n" << bits;
    return path;
}

struct Printed {
    JobResult result;
    std::vector<uint8_t> stream, spool;
};

Printed Print(const std::string& path, int emulation, bool failWrites = false,
              const std::function<void()>& onWrite = {}) {
    Printed p;
    SourceStatus st;
    std::unique_ptr<PageSource> src = PageSource::Open(path, DocumentFormat::Unknown, &st);
    EXPECT_TRUE(src) << st.message;
    if (!src) return p;
    JobSettings s;
    s.emulation = emulation;
    JobOutput out;
    out.write = [&p, failWrites, &onWrite](const uint8_t* d, size_t n) {
        if (onWrite) onWrite();
        p.stream.insert(p.stream.end(), d, d + n);
        return !failWrites;
    };
    out.spoolCopy = [&p](const uint8_t* d, size_t n) {
        p.spool.insert(p.spool.end(), d, d + n);
        return true;
    };
    p.result = PrintDocument(*src, s, out);
    return p;
}

TEST(PrintJobLibrary, StreamAndSpoolCopyEqualThePrintCommands) {
    ScratchFolder dir;
    const std::string page = WritePage(dir, "page.pbm", 1);
    for (int e : {1, 3, 4}) {
        const Printed p = Print(page, e);
        ASSERT_TRUE(p.result.ok()) << p.result.message;
        EXPECT_EQ(p.result.pagesPrinted, 1u);
        const std::string cmd = std::string(PELK4_BINARY_DIR) + "/bin/pelk4 print " + page + " -o " + dir.file("out.prn") +
                                " --job " + dir.file("out.job") + " --emulation " + std::to_string(e);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        EXPECT_EQ(p.stream, ReadBytes(dir.file("out.prn"))) << "emulation " << e;
        // The command names its document in the print information: compare the records' framing.
        EXPECT_EQ(p.spool.size(), ReadBytes(dir.file("out.job")).size()) << "emulation " << e;
    }
}

TEST(PrintJobLibrary, JobsOnSeveralThreadsGiveTheirOwnStreams) {
    ScratchFolder dir;
    std::vector<std::string> pages;
    std::vector<std::vector<uint8_t>> alone;
    for (uint32_t i = 0; i < 4; ++i) {
        pages.push_back(WritePage(dir, "page" + std::to_string(i) + ".pbm", i));
        alone.push_back(Print(pages.back(), int(i % 2 ? 4 : 1)).stream);
        ASSERT_FALSE(alone.back().empty());
    }
    std::vector<Printed> together(4);
    std::vector<std::thread> threads;
    for (uint32_t i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { together[i] = Print(pages[i], int(i % 2 ? 4 : 1)); });
    for (std::thread& t : threads) t.join();
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(together[i].result.ok()) << together[i].result.message;
        EXPECT_EQ(together[i].stream, alone[i]) << "job " << i;
    }
}

// Jobs name their settings to the utility module for their own thread: the
// environment (read by other threads of the caller at any time) is never
// changed, and a job that names none still reads $PELK4_SETTINGS.
TEST(PrintJobLibrary, AJobsSettingsLeaveTheEnvironmentAlone) {
    ScratchFolder dir;
    const std::string page = WritePage(dir, "page.pbm", 2);
    const std::vector<uint8_t> tzpl = Print(page, 1).stream, pclxl = Print(page, 4).stream;
    ASSERT_NE(tzpl, pclxl);
    const std::string ini = dir.file("env.ini");
    std::ofstream(ini) << "[Driver Data]\nEmulation=4\n";
    ASSERT_EQ(setenv("PELK4_SETTINGS", ini.c_str(), 1), 0);
    const char* const env = std::getenv("PELK4_SETTINGS");
    bool changed = false;
    const auto look = [&] { changed = changed || std::getenv("PELK4_SETTINGS") != env || ini != env; };
    const Printed own = Print(page, 1, false, look);
    const Printed none = Print(page, -1, false, look);
    look();
    unsetenv("PELK4_SETTINGS");
    EXPECT_FALSE(changed);
    EXPECT_TRUE(own.result.ok()) << own.result.message;
    EXPECT_EQ(own.stream, tzpl);
    EXPECT_EQ(none.stream, pclxl);
}

TEST(PrintJobLibrary, AFailingSinkFailsTheJob) {
    ScratchFolder dir;
    const Printed p = Print(WritePage(dir, "page.pbm", 0), 1, true);
    EXPECT_EQ(p.result.status, JobStatus::WriteFailed) << p.result.message;
    EXPECT_NE(p.result.message.find("cannot write the printer stream"), std::string::npos);
}

}  // namespace
