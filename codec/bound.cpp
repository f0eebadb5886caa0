// One output buffer for any band code: the largest of the encoders' bounds.
#include <initializer_list>

#include "codec/band_codes.h"

size_t BandCodeBound(uint16_t usRows, uint16_t usRowBytes) {
    size_t bound = FrameTiffCompBound(usRows, usRowBytes);
    for (size_t b : {Bmp2RunBound(usRows, usRowBytes), CompSldcBound(usRows, usRowBytes),
                     XORFBBBound(usRows, usRowBytes), XORLZW77Bound(usRows, usRowBytes)})
        if (b > bound) bound = b;
    return bound;
}
