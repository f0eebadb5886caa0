// Chunk records, the framing of page stores, overlay files and watermark
// files (little-endian):
//   u32 length     payload bytes: the low 16 bits of the chunk length
//   u32 size hint  the chunk's size hint, as the display-list buffer takes it
//   payload        exactly `length` display-list bytes
// A chunk longer than 65535 bytes keeps only its first (length & 0xFFFF)
// bytes, as the display-list buffer does with such a chunk; the length word
// always agrees with the bytes that follow it.
//
// Reading never trusts a record: a length above 65535 or beyond the bytes
// that remain, or a short read, ends the run of records.
#pragma once

#include <cstdint>

#include "core/chunk.h"
#include "platform/platform.h"

inline constexpr uint32_t kChunkHeaderBytes = 8;

// Appends one record at the file's current position. 1 when every write
// succeeded (and wrote all its bytes), else 0.
uint16_t WriteChunkRecord(HANDLE hFile, const uint8_t* pData, uint32_t cbData,
                          uint32_t ulSizeHint);

// Little-endian u32 at the current position; 1 when all 4 bytes moved.
uint16_t WriteFileU32(HANDLE hFile, uint32_t ulValue);
uint16_t ReadFileU32(HANDLE hFile, uint32_t* pulValue);
// Exactly cb bytes, 1 on success.
uint16_t ReadFileExact(HANDLE hFile, void* pBuffer, uint32_t cb);
// Moves to an unsigned 32-bit offset from the start; 1 on success.
uint16_t SeekFile(HANDLE hFile, uint32_t ulOffset);
// Moves to the end; the end offset, or INVALID_SET_FILE_POINTER.
DWORD SeekFileEnd(HANDLE hFile);

// Feeds the records of the next ulBytes bytes of the file (from its current
// position) into the display-list buffer with SavePrintData and the given
// origin. Stops at the first record that is incomplete, claims more than
// remains or cannot be read. Returns the result of the last SavePrintData,
// 1 when there was no record; 0 when no work buffer could be allocated.
// *pbWhole (when given) tells whether every record was read whole.
uint16_t ReplayChunkRecords(HANDLE hFile, uint32_t ulBytes, int16_t sOriginY,
                            int16_t sOriginX, bool* pbWhole = nullptr);
