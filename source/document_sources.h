// The page sources of each document format: Open and OpenFd pick one by
// the format. The image source is part of the page-source library; the PDF
// and raster sources are built into their reader modules
// (source/reader_modules.h), which the page source loads when it meets such
// a document.
#pragma once

#include <memory>
#include <string>

#include "source/page_source.h"

// `name` names the document in messages.
std::unique_ptr<PageSource> OpenPdfFile(const std::string& path, const std::string& name, SourceStatus* status);
// A raster stream read from fd (closed with the source when ownFd), after
// `prefix`, the bytes already read from it to tell its format.
std::unique_ptr<PageSource> OpenRasterFd(int fd, bool ownFd, std::string prefix, DocumentFormat format,
                                         const std::string& name, SourceStatus* status);
std::unique_ptr<PageSource> OpenImageFile(const std::string& path, DocumentFormat format, const std::string& name,
                                          SourceStatus* status);
