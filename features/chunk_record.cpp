// Writing and replaying chunk records.
#include "features/chunk_record.h"

#include "core/bytes.h"
#include "core/frame.h"
#include "core/memory.h"
#include "features/feature_pipeline.h"
#include "pipeline/dlrecord.h"

// Moves size words and payloads between files and memory, and turns a run of stored records back
// into display-list calls. The small helpers report 1 only when the full byte count moved, so the
// record functions can treat a short transfer like an error. Writing and replaying both work at
// the file's current position, so a caller seeks first. Replay passes each payload through one
// work buffer to the pipeline table, not to the display-list buffer directly.
uint16_t WriteFileU32(HANDLE hFile, uint32_t ulValue) {
    uint8_t aub[4];
    PutLE32(aub, ulValue);
    DWORD dwWritten = 0;
    return WriteFile(hFile, aub, 4, &dwWritten, nullptr) && dwWritten == 4 ? 1 : 0;
}

uint16_t ReadFileExact(HANDLE hFile, void* pBuffer, uint32_t cb) {
    // An empty payload succeeds without touching the file, so a record that is only a header still
    // replays.
    if (cb == 0) return 1;
    DWORD dwRead = 0;
    // ReadFile also succeeds at the end of the file with fewer bytes, so the count has to be
    // compared too.
    return ReadFile(hFile, pBuffer, cb, &dwRead, nullptr) && dwRead == cb ? 1 : 0;
}

uint16_t ReadFileU32(HANDLE hFile, uint32_t* pulValue) {
    uint8_t aub[4];
    if (!ReadFileExact(hFile, aub, 4)) return 0;
    *pulValue = GetLE32(aub);
    return 1;
}

uint16_t SeekFile(HANDLE hFile, uint32_t ulOffset) {
    // With a high part supplied, the low 32 bits are taken as unsigned; without it an offset of 2
    // GiB or more would count as negative.
    LONG lHigh = 0;
    return SetFilePointer(hFile, LONG(ulOffset), &lHigh, FILE_BEGIN) == ulOffset && lHigh == 0
               ? 1
               : 0;
}

DWORD SeekFileEnd(HANDLE hFile) {
    LONG lHigh = 0;
    const DWORD dwEnd = SetFilePointer(hFile, 0, &lHigh, FILE_END);
    // A store past 4 GiB cannot be framed by 32-bit size words.
    return lHigh == 0 ? dwEnd : INVALID_SET_FILE_POINTER;
}

uint16_t WriteChunkRecord(HANDLE hFile, const uint8_t* pData, uint32_t cbData,
                          uint32_t ulSizeHint) {
    // The mask keeps the low 16 bits: 70000 bytes store 4464, and 65536 store none, leaving just
    // the 8-byte header.
    const uint32_t cbPayload = cbData & kMaxChunkBytes;
    if (pData == nullptr && cbPayload != 0) return 0;
    if (!WriteFileU32(hFile, cbPayload) || !WriteFileU32(hFile, ulSizeHint)) return 0;
    if (cbPayload == 0) return 1;
    DWORD dwWritten = 0;
    return WriteFile(hFile, pData, cbPayload, &dwWritten, nullptr) && dwWritten == cbPayload
               ? 1
               : 0;
}

uint16_t ReplayChunkRecords(HANDLE hFile, uint32_t ulBytes, int16_t sOriginY,
                            int16_t sOriginX, bool* pbWhole) {
    if (pbWhole != nullptr) *pbWhole = true;
    if (ulBytes < kChunkHeaderBytes) return 1;
    uint8_t* pBuffer = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, kMaxChunkBytes));
    if (pBuffer == nullptr) {
        NotePageFault(lpFrame, kFaultDisplayList);
        return 0;
    }
    uint16_t usResult = 1;
    uint32_t ulRemaining = ulBytes;
    // Fewer than 8 trailing bytes cannot hold a header; they are left unread and do not clear
    // *pbWhole.
    while (ulRemaining >= kChunkHeaderBytes) {
        uint32_t cbData = 0, ulSizeHint = 0;
        if (pbWhole != nullptr) *pbWhole = false;  // until the record is read whole
        if (!ReadFileU32(hFile, &cbData) || !ReadFileU32(hFile, &ulSizeHint)) break;
        ulRemaining -= kChunkHeaderBytes;
        // Both limits are tested before the payload is read: the first protects the work buffer,
        // the second keeps the read inside this run. With 20 bytes in the run, 12 remain after the
        // header, so a length of 12 passes and 13 stops.
        if (cbData > kMaxChunkBytes || cbData > ulRemaining) break;
        if (!ReadFileExact(hFile, pBuffer, cbData)) break;
        ulRemaining -= cbData;
        if (pbWhole != nullptr) *pbWhole = true;
        // A failed save does not end the loop; the next record's result replaces it.
        usResult = xFTR_Pipeline.pfSaveData(pBuffer, cbData, ulSizeHint, sOriginY, sOriginX);
    }
    FbGlobalFreePtr(pBuffer);
    return usResult;
}
