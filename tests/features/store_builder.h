// Builds a page store the way the job controller fills it: a page boundary
// at every page start, the page's chunks, and the page's cell origin and
// orientation in its slot.
#pragma once

#include <string>
#include <vector>

#include "features/chunk_record.h"
#include "features/page_store.h"
#include "tests/features/feature_fixture.h"

struct StoredPage {
    std::vector<std::string> chunks;
    int16_t originY = 0, originX = 0;
    uint16_t orientation = 0;
};

// Pages 1..n, each one chunk naming the page, at origin (page, 10 x page).
inline std::vector<StoredPage> NumberedPages(int n) {
    std::vector<StoredPage> pages;
    for (int i = 1; i <= n; ++i)
        pages.push_back({{PageMark(i)}, int16_t(i), int16_t(10 * i), 0});
    return pages;
}

// Fills the store of the print order (booklet = false) or of the booklet.
inline void FillStore(FRAME* f, const std::vector<StoredPage>& pages, bool booklet) {
    HANDLE& h = booklet ? f->hBookletStore : f->hOrderStore;
    uint32_t& count = booklet ? f->ulBookletPages : f->ulOrderPages;
    ASSERT_EQ(booklet ? DrvCreateBooklet() : DrvCreatePrintOrder(), 1);
    count = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        ASSERT_EQ(booklet ? DrvWriteBooklet() : DrvWritePrintOrder(), 1);
        count += 1;
        for (const std::string& c : pages[i].chunks)
            ASSERT_EQ(WriteChunkRecord(h, reinterpret_cast<const uint8_t*>(c.data()),
                                       uint32_t(c.size()), 0),
                      1);
        if (i < size_t(kPageOriginSlots)) {
            f->ausPageOriginY[i] = pages[i].originY;
            f->ausPageOriginX[i] = pages[i].originX;
            f->ausPageOrientation[i] = pages[i].orientation;
        }
    }
}

// Page numbers by sheet, as the replay produced them (PageMark payloads;
// anything else is kept as -1, an empty page as 0).
inline std::vector<std::vector<int>> SheetPages(const std::vector<std::vector<std::string>>& sheets) {
    std::vector<std::vector<int>> out;
    for (const auto& sheet : sheets) {
        out.emplace_back();
        for (const std::string& page : sheet) {
            if (page.empty()) {
                out.back().push_back(0);
            } else if (page.size() == 3 && page[0] == 0x60) {
                out.back().push_back(uint8_t(page[1]) | uint8_t(page[2]) << 8);
            } else {
                out.back().push_back(-1);
            }
        }
    }
    return out;
}
