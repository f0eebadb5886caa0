// Paper sizes as the printer knows them: the printable area of each paper
// code at 600 dpi, and the paper codes behind the media values of the
// streams.
#include "tools/decode/stream_reader.h"

namespace {

struct Area600 {
    uint32_t width;
    uint32_t height;
};

// Codes 1 to 14: Letter, Legal, Executive, Folio, A4, JIS B5, A5, A6,
// COM10, Monarch, DL, C5, C6, B5.
constexpr Area600 kAreas[15] = {
    {4900, 6400}, {4900, 6400}, {4900, 8200}, {4150, 6100}, {4900, 7600},
    {4760, 6814}, {4098, 5870}, {3354, 4816}, {2280, 3296}, {2274, 5500},
    {2124, 4300}, {2398, 4996}, {3626, 5208}, {2552, 3684}, {3956, 5706},
};

}  // namespace

PaperArea PrintableArea(uint32_t paperCode, uint32_t resolution) {
    Area600 a = paperCode >= 1 && paperCode <= 14 ? kAreas[paperCode] : kAreas[1];
    if (resolution == 0) resolution = 600;
    return PaperArea{static_cast<uint32_t>(uint64_t{a.width} * resolution / 600),
                     static_cast<uint32_t>(uint64_t{a.height} * resolution / 600)};
}

uint32_t PaperCodeOfMediaValue(uint32_t value) {
    switch (value) {
        case 0: return 1;
        case 1: return 2;
        case 3: return 3;
        case 24: return 4;
        case 2: return 5;
        case 11: return 6;
        case 16: return 7;
        case 17: return 8;
        case 6: return 9;
        case 7: return 10;
        case 9: return 11;
        case 8: return 12;
        case 23: return 13;
        case 12: return 14;
        default: return 0;
    }
}
