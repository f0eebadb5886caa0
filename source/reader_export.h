// A reader module's side of the document reader interface: the page
// sources of the module behind the plain-C table the page source loads.
// No exception leaves the module: a failure inside a call (memory that
// cannot be had, a library that throws) becomes that call's status.
#pragma once

#include <functional>
#include <memory>

#include "source/document_reader.h"
#include "source/page_source.h"

// Marks a module's entry function, the one name it exports.
#define PELK4_READER_EXPORT __attribute__((visibility("default")))

// Runs `open` and hands the source it opens to the C side; NULL with
// *status set when it fails. `name` names the document in messages.
pelk4_reader_document* ExportOpened(const char* name, pelk4_reader_status* status,
                                    const std::function<std::unique_ptr<PageSource>(SourceStatus*)>& open);

// The table of a reader whose documents these functions open (either may be NULL).
pelk4_reader ReaderTable(decltype(pelk4_reader::open_path) openPath, decltype(pelk4_reader::open_fd) openFd);
