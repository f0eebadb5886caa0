// The reader modules as a relocated installation sees them: `pelk4` and its
// libraries copied into a folder of their own, with the reader modules
// present, missing, replaced by a file that is not a module or by a module
// of another interface version. A document whose reader cannot be had is
// refused in one line that names the module (exit status 2, no printer
// stream written); page images print without any reader module, and the
// program never maps poppler or libcups for them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "source/reader_modules.h"
#include "tests/common/pdf_writer.h"
#include "tests/common/scratch.h"

namespace {

namespace fs = std::filesystem;
const std::string kBuild = PELK4_BINARY_DIR;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An installation in `root`: bin/pelk4, lib/libpelk4platform.so and the
// spooler edition, with the build's reader modules when `readers`.
void Install(const std::string& root, bool readers) {
    fs::create_directories(root + "/bin");
    fs::create_directories(root + "/lib");
    fs::copy_file(kBuild + "/bin/pelk4", root + "/bin/pelk4");
    fs::copy_file(kBuild + "/lib/libpelk4platform.so", root + "/lib/libpelk4platform.so");
    fs::copy(kBuild + "/lib/spooler", root + "/lib/spooler", fs::copy_options::recursive);
    if (readers)
        for (const char* m : {kPdfReaderModule, kRasterReaderModule})
            fs::copy_file(kBuild + "/lib/" + m, root + "/lib/" + m);
}

struct Outcome {
    int status = -1;
    std::string err;
};

// The installed pelk4 printing `doc` into `out` (it finds its libraries
// through its run path, relative to its own folder).
Outcome Print(const std::string& root, const std::string& doc, const std::string& out, const std::string& env = "") {
    const std::string errFile = root + "/stderr.txt";
    const std::string cmd = "env " + env + " " + root + "/bin/pelk4 print " + doc + " -o " + out +
                            " --emulation 4 -q 2>" + errFile;
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadText(errFile)};
}

class ReaderModules : public testing::Test {
protected:
    ScratchFolder dir;
    std::string pdf, raster, pbm;

    void SetUp() override {
        PdfPage page;
        page.content = "0 g 72 600 200 120 re f\n";
        pdf = dir.file("doc.pdf");
        WritePdf(pdf, {page});
        // A raster stream's signature is all the page source looks at
        // before it needs the raster reader.
        raster = dir.file("doc.ras");
        std::ofstream(raster, std::ios::binary) << "RaS2" << std::string(1796, '\0');
        pbm = dir.file("page.pbm");
        std::ofstream(pbm, std::ios::binary) << "P4\n64 64\n" << std::string(8 * 64, '\x0F');
    }
};

TEST_F(ReaderModules, DocumentsWithoutTheirReaderAreRefusedInOneLineNamingIt) {
    const struct {
        const char* name;
        const char* pdfModule;  // what lies at lib/pelk4-pdf.so: nothing, a foreign module, not a module
        const char* why;
    } cases[] = {
        {"missing", nullptr, "cannot be loaded"},
        {"another version", "foreignreader/pelk4-pdf.so", "is not a document reader of this version"},
        {"not a module", "", "cannot be loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = dir.file(std::string("inst-") + c.name[0]);
        Install(root, false);
        if (c.pdfModule != nullptr && *c.pdfModule != '\0')
            fs::copy_file(kBuild + "/lib/" + c.pdfModule, root + "/lib/" + kPdfReaderModule);
        else if (c.pdfModule != nullptr)
            std::ofstream(root + "/lib/" + kPdfReaderModule) << "not a shared object\n";
        const std::string out = root + "/out.prn";
        Outcome r = Print(root, pdf, out);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(root + "/lib/" + kPdfReaderModule), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out)) << "a printer stream was written for a refused document";
        // The raster reader is missing in every case.
        r = Print(root, raster, out);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(root + "/lib/" + kRasterReaderModule), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(ReaderModules, PageImagesNeedNoReaderAndReadersAreFoundBesideThePlatformLibrary) {
    const std::string bare = dir.file("bare"), full = dir.file("full");
    Install(bare, false);
    Install(full, true);
    // The same page image gives the same stream with and without the
    // readers, and neither poppler nor libcups is ever mapped for it.
    Outcome r = Print(bare, pbm, bare + "/page.prn", "LD_DEBUG=files");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("libpoppler"), std::string::npos);
    EXPECT_EQ(r.err.find("libcups"), std::string::npos);
    r = Print(full, pbm, full + "/page.prn");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(bare + "/page.prn"), ReadText(full + "/page.prn"));
    // The relocated readers are the ones loaded, and give the build's stream.
    r = Print(full, pdf, full + "/doc.prn", "LD_DEBUG=files");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("file=" + full + "/lib/" + kPdfReaderModule), std::string::npos);
    const std::string built = dir.file("built.prn");
    ASSERT_EQ(std::system((kBuild + "/bin/pelk4 print " + pdf + " -o " + built + " --emulation 4 -q").c_str()), 0);
    EXPECT_EQ(ReadText(full + "/doc.prn"), ReadText(built));
}

}  // namespace
