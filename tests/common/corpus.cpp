/*
 * Finds the compressed page files, unpacks one into a CorpusPage and cuts bands from it. A page is
 * decompressed whole into memory, its header numbers are read by ReadNumber, which moves a shared
 * position forward, and the raster is copied from where that position ends. CutBand then works on
 * the loaded page alone and needs no file.
 */
#include "tests/common/corpus.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

std::vector<std::string> CorpusPagePaths(const std::string& dir) {
    std::vector<std::string> paths;
    std::error_code ec;
    std::filesystem::path pages = std::filesystem::path(dir) / "pages";
    // With the error code given, a missing folder yields an empty iteration instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(pages, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".pbm.gz") == 0) paths.push_back(e.path().string());
    }
    // Directory order is unspecified, so sorting keeps the page order the same from run to run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

static bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Reads a header number of a PBM, skipping white space and comments.
static bool ReadNumber(const std::vector<uint8_t>& d, size_t& pos, size_t& value) {
    while (pos < d.size()) {
        if (d[pos] == '#') {
            while (pos < d.size() && d[pos] != '\n') ++pos;
        } else if (std::isspace(d[pos])) {
            ++pos;
        } else {
            break;
        }
    }
    if (pos >= d.size() || !std::isdigit(d[pos])) return false;
    value = 0;
    while (pos < d.size() && std::isdigit(d[pos])) value = value * 10 + (d[pos++] - '0');
    return true;
}

bool LoadCorpusPage(const std::string& path, CorpusPage& page, std::string* error) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) return Fail(error, "cannot open " + path);
    std::vector<uint8_t> d;
    uint8_t chunk[1 << 16];
    int n;
    while ((n = gzread(f, chunk, sizeof chunk)) > 0) d.insert(d.end(), chunk, chunk + n);
    // The result is kept so that the file is closed on both the good and the failing path.
    const bool bad = n < 0;
    gzclose(f);
    if (bad) return Fail(error, "cannot decompress " + path);
    if (d.size() < 2 || d[0] != 'P' || d[1] != '4') return Fail(error, path + " is not a P4 PBM");
    size_t pos = 2;
    if (!ReadNumber(d, pos, page.width) || !ReadNumber(d, pos, page.height) || pos >= d.size())
        return Fail(error, path + ": bad PBM header");
    ++pos;  // the single white-space byte before the raster
    // Rows are padded to whole bytes: a width of 10 gives 17 / 8 = 2 bytes.
    page.rowBytes = (page.width + 7) / 8;
    const size_t bytes = page.rowBytes * page.height;
    if (d.size() - pos < bytes) return Fail(error, path + ": raster is cut short");
    page.bits.assign(d.begin() + static_cast<ptrdiff_t>(pos), d.begin() + static_cast<ptrdiff_t>(pos + bytes));
    std::string name = std::filesystem::path(path).filename().string();
    page.name = name.substr(0, name.size() - 7);
    return true;
}

std::vector<uint8_t> CutBand(const CorpusPage& page, size_t firstRow, size_t rows, size_t rowBytes, bool invert) {
    std::vector<uint8_t> band(rows * rowBytes, 0);
    const size_t copy = std::min(rowBytes, page.rowBytes);
    for (size_t r = 0; r < rows && firstRow + r < page.height; ++r)
        std::memcpy(band.data() + r * rowBytes, page.bits.data() + (firstRow + r) * page.rowBytes, copy);
    // Rows below the page and bytes right of it are still zero here, so inverting turns them into
    // 0xFF, which is white in that form.
    if (invert)
        for (uint8_t& b : band) b = static_cast<uint8_t>(~b);
    return band;
}
