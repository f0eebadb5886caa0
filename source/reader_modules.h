// The document readers that live in loadable modules beside the project's
// shared libraries (RendererLibraryDir()): PDF in pelk4-pdf.so (poppler),
// CUPS and PWG raster in pelk4-cupsraster.so (libcups). A module is loaded
// when the first document of its kind is opened and stays loaded for the
// life of the process; a program that does not meet such a document never
// maps poppler or libcups. A program that links a reader in (the fuzz
// targets) uses that one instead. A module that is missing, cannot be
// loaded or is of another interface version fails the document with one
// line that names the module (SourceCode::NotSupported). Thread-safe.
#pragma once

#include <memory>
#include <string>

#include "source/page_source.h"

// The file names of the reader modules, in RendererLibraryDir().
inline constexpr char kPdfReaderModule[] = "pelk4-pdf.so";
inline constexpr char kRasterReaderModule[] = "pelk4-cupsraster.so";

// A PDF file (`name` names it in messages).
std::unique_ptr<PageSource> OpenPdfDocument(const std::string& path, const std::string& name, SourceStatus* status);
// A raster stream on fd after `prefix`, the bytes already read from it;
// fd is closed with the source when ownFd (and at once when it fails).
std::unique_ptr<PageSource> OpenRasterStream(int fd, bool ownFd, const std::string& prefix, DocumentFormat format,
                                             const std::string& name, SourceStatus* status);
