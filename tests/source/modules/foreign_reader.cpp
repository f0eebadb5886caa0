// A module named like the PDF reader whose table is of another interface
// version: the page source must refuse it rather than call into it.
#include "source/document_reader.h"

extern "C" __attribute__((visibility("default"))) const pelk4_reader* pelk4_pdf_reader(void) {
    static const pelk4_reader table{PELK4_READER_ABI + 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &table;
}
