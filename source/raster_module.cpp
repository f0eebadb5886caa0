// The CUPS and PWG raster reader module, pelk4-cupsraster.so: the raster
// page source (libcups) behind the document reader table, so that only a
// program that reads a raster stream loads libcups and what it pulls in.
#include "source/document_sources.h"
#include "source/reader_export.h"

namespace {

pelk4_reader_document* OpenFd(int fd, int ownFd, const uint8_t* head, size_t headBytes, int format, const char* name,
                              pelk4_reader_status* status) {
    return ExportOpened(name, status, [&](SourceStatus* st) {
        return OpenRasterFd(fd, ownFd != 0, std::string(head, head + headBytes), static_cast<DocumentFormat>(format),
                            name, st);
    });
}

}  // namespace

extern "C" PELK4_READER_EXPORT const pelk4_reader* pelk4_cupsraster_reader(void) {
    static const pelk4_reader table = ReaderTable(nullptr, OpenFd);
    return &table;
}
