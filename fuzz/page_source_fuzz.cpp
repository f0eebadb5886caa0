// The page source on outside input: the bytes are a document (sniffed: PDF,
// CUPS or PWG raster, PBM, PGM, PNG) opened from a pipe-less file, every
// page drawn at 72 dpi into a sink that keeps nothing. Any input must give
// pages or a refusal, never a crash or a read out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "source/page_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[] = "/tmp/pelk4-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    if (write(fd, data, size) != ssize_t(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    SourceStatus st;
    std::unique_ptr<PageSource> src = PageSource::Open(path, DocumentFormat::Unknown, &st);
    if (src) {
        PageTarget t;
        t.resolution = 72;
        t.frameWidth = t.areaWidth = 612;
        t.frameHeight = t.areaHeight = 792;
        const RecordSink sink = [](const uint8_t*, size_t) { return true; };
        SourcePageInfo info;
        for (int n = 0; n < 4 && src->NextPage(&info, &st); ++n) {
            // Pages far larger than a sheet are placed at their size; keep them small.
            if (info.pixelWidth > 4000 || info.pixelHeight > 4000) continue;
            src->DrawPage(t, sink);
        }
    }
    unlink(path);
    return 0;
}
