// Sending a rendered page: the band senders of every emulation, normal,
// rotated by 180 degrees and as poster tiles.
#pragma once

#include <cstdint>

void ClippingFrameBuffer();
void PostClippingFrameBuffer(uint8_t ubPosterSize);
