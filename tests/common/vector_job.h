// Whole one-page jobs of display-list bytes through the job controller, for
// the tests of the vector path: the stream as the recording printer got it
// and the page decoded from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/dlbytes.h"
#include "tests/common/page_compare.h"
#include "tools/decode/stream_decode.h"

struct VectorJobOptions {
    uint8_t ubEmulation = 0;
    uint32_t ulResolution = 600;
    uint32_t ulPaperSize = 1;
    int iFailAllocAtPageEnd = 0;  // n > 0: the n-th allocation of every page end fails
};

// Runs a job of the pages (each its display-list bytes) on the recording
// printer and returns its stream; fails the test when a call is refused.
std::vector<uint8_t> PrintDisplayLists(const std::vector<DLBytes>& pages, const VectorJobOptions& options);

// The stream's pages decoded (the test fails when the stream is refused),
// and its listing when asked for.
std::vector<DecodedPage> DecodePages(const std::vector<uint8_t>& stream, std::vector<std::string>* dump = nullptr);

// A decoded page as an image to compare with another.
BitImage PageImage(const DecodedPage& page);
