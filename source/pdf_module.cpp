// The PDF reader module, pelk4-pdf.so: the PDF page source (poppler) behind
// the document reader table, so that only a program that opens a PDF loads
// poppler and what it pulls in.
#include "source/document_sources.h"
#include "source/reader_export.h"

namespace {

pelk4_reader_document* OpenPath(const char* path, const char* name, pelk4_reader_status* status) {
    return ExportOpened(name, status, [&](SourceStatus* st) { return OpenPdfFile(path, name, st); });
}

}  // namespace

extern "C" PELK4_READER_EXPORT const pelk4_reader* pelk4_pdf_reader(void) {
    static const pelk4_reader table = ReaderTable(OpenPath, nullptr);
    return &table;
}
