/*
 * Turns a path, a descriptor or a list of documents into a page source. The first 16 bytes choose
 * the reader unless the caller names the format. Rasters are then streamed from the open
 * descriptor, with the bytes already read handed along, while PDFs and page images are reopened by
 * path, so piped ones go through a temporary file. Several documents are chained behind one source
 * that opens the next when the current one runs out and numbers the pages on.
 */
#include "source/page_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "source/document_sources.h"
#include "source/reader_modules.h"

// Compares the whole string, case included, so a type followed by parameters gives Unknown.
DocumentFormat FormatFromMimeType(std::string_view m) {
    if (m == "application/pdf") return DocumentFormat::Pdf;
    if (m == "application/vnd.cups-raster") return DocumentFormat::CupsRaster;
    if (m == "image/pwg-raster") return DocumentFormat::PwgRaster;
    if (m == "image/x-portable-bitmap") return DocumentFormat::Pbm;
    if (m == "image/x-portable-graymap") return DocumentFormat::Pgm;
    if (m == "image/png") return DocumentFormat::Png;
    return DocumentFormat::Unknown;
}

// Each test checks n before it reads h, so a short or empty head falls through to Unknown. The
// order matters: "RaS2PwgRaster" also begins with "RaS2" and must be tried first.
DocumentFormat SniffFormat(const uint8_t* h, size_t n) {
    auto starts = [&](const char* sig) { return n >= std::strlen(sig) && std::memcmp(h, sig, std::strlen(sig)) == 0; };
    if (starts("%PDF-")) return DocumentFormat::Pdf;
    // A PWG raster is a CUPS raster (version 2) whose header names it.
    if (starts("RaS2PwgRaster")) return DocumentFormat::PwgRaster;
    // Each sync word is accepted in both byte orders: "2SaR" is "RaS2" reversed.
    if (starts("RaS2") || starts("2SaR") || starts("RaS3") || starts("3SaR") || starts("RaSt") || starts("tSaR"))
        return DocumentFormat::CupsRaster;
    if (n >= 8 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0) return DocumentFormat::Png;
    // The digit tells plain from raw: P1 and P4 are bitmaps, P2 and P5 below are greymaps. P3 and
    // P6 (colour) stay Unknown.
    if (n >= 2 && h[0] == 'P' && (h[1] == '1' || h[1] == '4')) return DocumentFormat::Pbm;
    if (n >= 2 && h[0] == 0x1F && h[1] == 0x8B) return DocumentFormat::Pbm;
    if (n >= 2 && h[0] == 'P' && (h[1] == '2' || h[1] == '5')) return DocumentFormat::Pgm;
    return DocumentFormat::Unknown;
}

const char* FormatName(DocumentFormat f) {
    switch (f) {
        case DocumentFormat::Pdf: return "PDF";
        case DocumentFormat::CupsRaster: return "CUPS raster";
        case DocumentFormat::PwgRaster: return "PWG raster";
        case DocumentFormat::Pbm: return "PBM";
        case DocumentFormat::Pgm: return "PGM";
        case DocumentFormat::Png: return "PNG";
        default: return "unknown";
    }
}

namespace {

// Reads up to n bytes (fewer only at the end of the stream).
size_t ReadSome(int fd, uint8_t* buf, size_t n) {
    size_t got = 0;
    // A pipe may return fewer bytes than asked for, so reading goes on until n are in. A read
    // error ends the loop like the end of the stream, and the caller sees only a short count.
    while (got < n) {
        const ssize_t r = read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += size_t(r);
    }
    return got;
}

// `path` is where the bytes are read, `name` is what messages call the document; they differ for
// standard input. Both callers divert rasters before coming here.
std::unique_ptr<PageSource> OpenNamed(const std::string& path, DocumentFormat format, const std::string& name,
                                      SourceStatus* status) {
    switch (format) {
        case DocumentFormat::Pdf: return OpenPdfDocument(path, name, status);
        case DocumentFormat::Pbm:
        case DocumentFormat::Pgm:
        case DocumentFormat::Png: return OpenImageFile(path, format, name, status);
        default: break;
    }
    *status = SourceStatus::Fail(SourceCode::NotSupported, name + ": not a PDF, CUPS or PWG raster, PBM, PGM or PNG document");
    return nullptr;
}

bool IsRaster(DocumentFormat f) { return f == DocumentFormat::CupsRaster || f == DocumentFormat::PwgRaster; }

}  // namespace

std::unique_ptr<PageSource> PageSource::Open(const std::string& path, DocumentFormat format, SourceStatus* status) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *status = SourceStatus::Fail(SourceCode::BadInput, path + ": cannot open the file (" + std::strerror(errno) + ")");
        return nullptr;
    }
    uint8_t head[16];
    const size_t n = ReadSome(fd, head, sizeof head);
    if (format == DocumentFormat::Unknown) format = SniffFormat(head, n);
    // The head has been consumed from the descriptor, so it is passed on instead of seeking back.
    // fd is not closed on this branch; the flag is true here and false in OpenFd, where the
    // descriptor stays the caller's.
    if (IsRaster(format)) return OpenRasterStream(fd, true, std::string(head, head + n), format, path, status);
    close(fd);
    return OpenNamed(path, format, path, status);
}

std::unique_ptr<PageSource> PageSource::OpenFd(int fd, DocumentFormat format, SourceStatus* status) {
    const std::string name = "standard input";
    uint8_t head[16];
    const size_t n = ReadSome(fd, head, sizeof head);
    if (format == DocumentFormat::Unknown) format = SniffFormat(head, n);
    if (IsRaster(format)) return OpenRasterStream(fd, false, std::string(head, head + n), format, name, status);
    // Documents and page images are read whole: a file through its own path
    // (from its start), a pipe copied into a temporary file first.
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Takes back the n bytes read for sniffing. The cast comes before the minus because size_t
        // is unsigned and would wrap.
        lseek(fd, -off_t(n), SEEK_CUR);
        return OpenNamed("/proc/self/fd/" + std::to_string(fd), format, name, status);
    }
    // An empty TMPDIR counts as unset.
    const char* dir = std::getenv("TMPDIR");
    std::string tmp = std::string(dir != nullptr && *dir ? dir : "/tmp") + "/pelk4-doc-XXXXXX";
    // mkstemp writes the chosen name over the X's in tmp, which is the path opened and unlinked
    // below.
    const int out = mkstemp(tmp.data());
    if (out < 0) {
        *status = SourceStatus::Fail(SourceCode::BadInput, name + ": cannot create a temporary file");
        return nullptr;
    }
    // The sniffed bytes go first, since a pipe cannot be rewound. A short write clears ok and ends
    // the copy.
    bool ok = write(out, head, n) == ssize_t(n);
    uint8_t buf[1 << 16];
    for (size_t got; ok && (got = ReadSome(fd, buf, sizeof buf)) > 0;) ok = write(out, buf, got) == ssize_t(got);
    close(out);
    std::unique_ptr<PageSource> src;
    if (ok) src = OpenNamed(tmp, format, name, status);
    else *status = SourceStatus::Fail(SourceCode::BadInput, name + ": cannot copy the document");
    unlink(tmp.c_str());  // poppler and the image reader keep the file open (or mapped)
    return src;
}

namespace {

class DocumentList : public PageSource {
public:
    DocumentList(std::vector<std::string> paths, std::unique_ptr<PageSource> first, int count)
        : paths_(std::move(paths)), current_(std::move(first)), count_(count) {}

    DocumentFormat Format() const override { return current_ ? current_->Format() : DocumentFormat::Unknown; }
    int PageCount() const override { return count_; }

    bool NextPage(SourcePageInfo* info, SourceStatus* status) override {
        for (;;) {
            // Numbers run across documents: after a two-page file, the first page of the next one
            // becomes 3, whatever its own source called it.
            if (current_ && current_->NextPage(info, status)) {
                info->number = ++number_;
                return true;
            }
            // False with an ok status means this document has ended; only then is the next one
            // opened.
            if (!status->ok()) return false;
            // Incremented before use because paths_[0] was already opened by OpenDocuments and
            // came in as `first`.
            if (++index_ >= paths_.size()) return false;
            current_ = Opened(paths_[index_], status);
            if (!current_) return false;
        }
    }

    // Valid only after NextPage has returned true; a failed open leaves current_ null.
    SourceStatus DrawPage(const PageTarget& target, const RecordSink& sink) override {
        return current_->DrawPage(target, sink);
    }

    static std::unique_ptr<PageSource> Opened(const std::string& path, SourceStatus* status) {
        return path == "-" ? PageSource::OpenFd(0, DocumentFormat::Unknown, status)
                           : PageSource::Open(path, DocumentFormat::Unknown, status);
    }

private:
    std::vector<std::string> paths_;
    std::unique_ptr<PageSource> current_;
    size_t index_ = 0;
    uint32_t number_ = 0;
    int count_;
};

}  // namespace

std::unique_ptr<PageSource> OpenDocuments(const std::vector<std::string>& paths, SourceStatus* status) {
    if (paths.empty()) {
        *status = SourceStatus::Fail(SourceCode::BadInput, "no document to print");
        return nullptr;
    }
    std::unique_ptr<PageSource> first = DocumentList::Opened(paths[0], status);
    if (!first) return nullptr;
    if (paths.size() == 1) return first;
    // The count: page images are one page each, PDFs say theirs (opened
    // briefly), raster streams only tell at their end.
    int count = first->PageCount();
    // Adds up the pages until one document cannot tell: a 3-page PDF and a PNG give 4, and a
    // raster after them makes it -1 and ends the loop.
    for (size_t i = 1; i < paths.size() && count >= 0; ++i) {
        // Peeking at standard input would consume bytes that its reader needs later.
        if (paths[i] == "-") {
            count = -1;
            break;
        }
        const int fd = open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
        uint8_t head[16];
        // A file that cannot be opened gives n = 0, hence Unknown and a count of -1. The error
        // itself is reported when NextPage reaches that document.
        const size_t n = fd >= 0 ? ReadSome(fd, head, sizeof head) : 0;
        if (fd >= 0) close(fd);
        const DocumentFormat f = SniffFormat(head, n);
        if (f == DocumentFormat::Pbm || f == DocumentFormat::Pgm || f == DocumentFormat::Png) {
            ++count;
        } else if (f == DocumentFormat::Pdf) {
            // A local status, so a PDF that fails here only makes the count unknown and the
            // earlier documents can still be printed.
            SourceStatus st;
            std::unique_ptr<PageSource> pdf = OpenPdfDocument(paths[i], paths[i], &st);
            count = pdf ? count + pdf->PageCount() : -1;
        } else {
            count = -1;
        }
    }
    return std::make_unique<DocumentList>(paths, std::move(first), count);
}
