// The page sources of each document format (inside the page-source
// library): Open and OpenFd pick one by the format.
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
