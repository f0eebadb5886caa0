// Sending a rendered page: the band senders of every emulation, normal,
// rotated by 180 degrees and as poster tiles.
#pragma once

#include <cstdint>

#include "core/page.h"

void ClippingFrameBuffer(PAGE* pPage);
void PostClippingFrameBuffer(PAGE* pPage, uint8_t ubPosterSize);
