/*
 * Drives the controller's entry points in the order a driver would: start of document, then start,
 * data and end for each page, then end of document. The bytes the recording printer collected are
 * returned, and DecodePages and PageImage turn them into images to compare.
 */
#include "tests/common/vector_job.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "entry/controller.h"
#include "platform/testctl.h"
#include "tests/common/jobs.h"

std::vector<uint8_t> PrintDisplayLists(const std::vector<DLBytes>& pages, const VectorJobOptions& o) {
    HANDLE printer = OpenRecordingPrinter();
    EXPECT_NE(printer, nullptr);
    // The spool record may already hold bytes, so its size now marks where this job's stream
    // begins.
    const size_t before = PkTestSpoolBytes().size();
#if PELK4_SPOOLER
    // The spooler opens the document before it hands the job over.
    DOC_INFO_1A info{const_cast<char*>("vector"), nullptr, nullptr};
    EXPECT_NE(StartDocPrinterA(printer, 1, &info), 0u);
#endif
    PINFO doc = MakePInfo(4);
    doc.ulResolution = o.ulResolution;
    doc.ulPaperSize = o.ulPaperSize;
    FRAME* f = DrvFBStartDoc(printer, 0, 0, 0, TXT("vector"), &doc);
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return {};
    f->ubEmulation = o.ubEmulation;
    uint32_t number = 0;
    for (const DLBytes& dl : pages) {
        PINFO start = MakePInfo(0x8000);
        start.ulResolution = o.ulResolution;
        start.ulPaperSize = o.ulPaperSize;
        EXPECT_EQ(DrvFBStartPage(f, 0, 0, 0, 0, &start), 1);
        // Chunks of at most 60000 bytes, as the graphics driver writes them.
        for (size_t at = 0; at < dl.size(); at += 60000) {
            // A page of 130000 bytes goes out as 60000, 60000 and 10000; an empty page makes no
            // write call.
            const uint32_t n = uint32_t(std::min<size_t>(60000, dl.size() - at));
            EXPECT_EQ(DrvFBWritePrinter(f, n, n, 0, 0, dl.data() + at), 1);
        }
        // Armed only around the end of page and disarmed right after it, so that allocations of
        // page starts and data writes are not hit.
        if (o.iFailAllocAtPageEnd > 0) PkTestFailNth(PkFail::GlobalAlloc, o.iFailAllocAtPageEnd);
        EXPECT_EQ(DrvFBEndPage(f, ++number, 0, 0, 0, 0), 1);
        PkTestFailNth(PkFail::GlobalAlloc, 0);
    }
    // A page drawn on the raster path after its translation failed is
    // whole; the end of the document tells that it took the other path.
    PAGEFAULT fault{};
    // A refused end of document is accepted only if an allocation failure was asked for and the
    // last error decodes to the vector path's fault; any other refusal fails the test.
    if (DrvFBEndDoc(f, 0, 0, 0, 0, 0) == 0)
        EXPECT_TRUE(o.iFailAllocAtPageEnd > 0 && DecodePageFault(GetLastError(), &fault) &&
                    fault.usCause == kFaultVectorPath)
            << std::hex << GetLastError();
#if PELK4_SPOOLER
    EndDocPrinter(printer);
#endif
    ClosePrinter(printer);
    const std::vector<uint8_t> all = PkTestSpoolBytes();
    return std::vector<uint8_t>(all.begin() + long(before), all.end());
}

std::vector<DecodedPage> DecodePages(const std::vector<uint8_t>& stream, std::vector<std::string>* dump) {
    StreamDecodeResult r = DecodePrinterStream(stream, dump != nullptr);
    // Copied before the check, so the listing is there to look at even when decoding fails.
    if (dump != nullptr) *dump = r.dump;
    EXPECT_TRUE(r.ok) << "offset " << r.offset << ": " << r.error;
    // A member of a local is not moved on return by itself; the explicit move avoids copying the
    // page bitmaps.
    return std::move(r.pages);
}

BitImage PageImage(const DecodedPage& page) {
    BitImage img(page.width, page.height);
    img.bits = page.bits;
    return img;
}
