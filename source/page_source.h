// Documents in, pages out: a page source opens a document (PDF through
// poppler, CUPS and PWG raster through libcups, PBM, PGM and PNG page
// images) and yields its pages one at a time, drawing each as display-list
// records for the target the job gives it. One page is in memory at a time,
// whatever the document's length. Not thread-safe: one source per thread.
// Opening the first PDF fixes glibc's mmap threshold at 1 MiB, so that the
// page images of every page are given back to the system (memory stays
// flat in the page count).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "source/page_builder.h"
#include "source/placement.h"
#include "source/source_status.h"

enum class DocumentFormat : uint8_t { Unknown, Pdf, CupsRaster, PwgRaster, Pbm, Pgm, Png };

// "application/pdf", "application/vnd.cups-raster", "image/pwg-raster",
// "image/x-portable-bitmap", "image/x-portable-graymap", "image/png";
// Unknown for anything else.
DocumentFormat FormatFromMimeType(std::string_view mimeType);
// The format told by the document's first bytes (gzip'd PBM counts as PBM).
DocumentFormat SniffFormat(const uint8_t* head, size_t bytes);
const char* FormatName(DocumentFormat format);

// Settings a raster page carries in its header; 0 where it says nothing.
struct PageHints {
    uint32_t resolution = 0;  // dots per inch (the larger of the two axes)
    uint32_t copies = 0;
    uint8_t duplex = 0;       // 0 not said, 1 one-sided, 2 long edge, 3 short edge
};

struct SourcePageInfo {
    uint32_t number = 0;        // 1 for the first page
    double widthPt = 0, heightPt = 0;  // the page as seen (its own rotation applied), points
    uint32_t pixelWidth = 0, pixelHeight = 0;  // rasters and images: pixels; documents: 0
    uint32_t xdpi = 0, ydpi = 0;               // rasters and images: resolution (0: not said)
    bool document = false;      // true for PDF pages (fit by default), false for images and rasters
    PageHints hints;
};

class PageSource {
public:
    virtual ~PageSource() = default;

    // Opens a file (`format` Unknown: sniffed from its first bytes). NULL
    // with *status set on a file that cannot be read or is not a document of
    // a known format, or is encrypted, damaged or empty.
    static std::unique_ptr<PageSource> Open(const std::string& path, DocumentFormat format, SourceStatus* status);
    // The same from an open file descriptor, read from its current position;
    // the descriptor stays the caller's. A PDF on a pipe is copied to a
    // temporary file first (it needs random access).
    static std::unique_ptr<PageSource> OpenFd(int fd, DocumentFormat format, SourceStatus* status);

    virtual DocumentFormat Format() const = 0;
    // Pages of the document; -1 when only reading it to the end tells (raster streams).
    virtual int PageCount() const = 0;
    // Moves to the next page and describes it; false at the end (status Ok)
    // or on an error (a truncated stream, a page header out of range).
    virtual bool NextPage(SourcePageInfo* info, SourceStatus* status) = 0;
    // Draws the current page for the target, its records into `sink`. At
    // most once per page; a page that is not drawn is skipped.
    virtual SourceStatus DrawPage(const PageTarget& target, const RecordSink& sink) = 0;
};

// Several documents printed as one: each is opened when its first page is
// reached (one open at a time) and pages are numbered on across them. `-`
// is standard input. The page count is known when every document tells it.
std::unique_ptr<PageSource> OpenDocuments(const std::vector<std::string>& paths, SourceStatus* status);
