// The most page data one call takes: a spool chunk's display-list bytes, a
// page-store record's payload and a data chunk the host writes are at most
// 65535 bytes long (the low 16 bits of a chunk's length).
#pragma once

#include <cstdint>

inline constexpr uint32_t kMaxChunkBytes = 0xFFFF;
