// A job for benchmarks: 600 dpi, paper code 0 (4900 x 8200 pixels), one
// page open; the platform layer's test state is reset around it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/edition.h"
#include "core/frame.h"

class BenchPage {
public:
    // ulRetMode 2 selects the photo screen.
    explicit BenchPage(uint32_t ulRetMode = 0);
    ~BenchPage();
    BenchPage(const BenchPage&) = delete;
    BenchPage& operator=(const BenchPage&) = delete;

    bool Ok() const { return ok_; }
    FRAME* Frame() const { return f_; }
    // Makes the brush and ROP current as a display-list record would.
    void Select(uint8_t rop, uint32_t brush);
    // Interprets one piece of display list into the open page.
    void Interpret(const std::vector<uint8_t>& records);
    // A new page: the reservation is kept, its bands decommitted.
    void Restart();

private:
    PINFO p_;
    FRAME* f_ = nullptr;
    bool ok_ = false;
};
