// The real pages of the corpus (PELK4_CORPUS_DIR/pages/*.pbm.gz: gzip'd
// 1-bit P4 PBM, 1 = black, most significant bit leftmost) and bands cut from
// them, for tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CorpusPage {
    std::string name;  // file name without .pbm.gz
    size_t width = 0, height = 0, rowBytes = 0;
    std::vector<uint8_t> bits;  // height rows of rowBytes bytes
};

// The page files below dir/pages, sorted by name; empty when there are none.
std::vector<std::string> CorpusPagePaths(const std::string& dir);
// Reads one page; on failure returns false and says why in *error.
bool LoadCorpusPage(const std::string& path, CorpusPage& page, std::string* error = nullptr);
// Rows [firstRow, firstRow + rows) of the page as a band of rowBytes bytes a
// row: cut or widened on the right, white below the page; every byte
// inverted when invert is set (bands stored with 1 = white).
std::vector<uint8_t> CutBand(const CorpusPage& page, size_t firstRow, size_t rows, size_t rowBytes, bool invert);
