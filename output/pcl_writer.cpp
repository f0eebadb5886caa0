// The PCL writer: its state, its work block, its plain writers and the
// PCL5e row compressor that picks a method for each row.
#include "output/pcl_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/channel.h"

PCLWRITEFUNC xPCL_CompWrite = nullptr;
uintptr_t xPCL_CompRefParam = 0;
uint32_t xPCL_CompRowSize = 0;
int32_t xPCL_CompressionMode = -1;
int32_t xPCL_IsStoredLine = 0;
uint8_t* xPCL_MemBuffer = nullptr;
uint8_t* xPCL_SeedRow = nullptr;
uint8_t* xPCL_CompBufRLE = nullptr;
uint8_t* xPCL_CompBufTIFF = nullptr;
uint8_t* xPCL_CompBufDelta = nullptr;

void PCL_Comp_ShutDown() {
    std::free(xPCL_MemBuffer);
    xPCL_MemBuffer = nullptr;
    xPCL_SeedRow = xPCL_CompBufRLE = xPCL_CompBufTIFF = xPCL_CompBufDelta = nullptr;
}

void PCL_Comp_Initialize(uint32_t ulRowSize, PCLWRITEFUNC pfWrite, uintptr_t ulRefParam) {
    xPCL_CompRowSize = ulRowSize;
    xPCL_CompWrite = pfWrite;
    xPCL_CompRefParam = ulRefParam;
    xPCL_CompressionMode = -1;
    xPCL_IsStoredLine = 0;
    PCL_Comp_ShutDown();
    if (ulRowSize == 0) return;
    // Seed row, reserved area and delta output take a row each; the PackBits
    // area holds the encoder's worst case, which is a little more than a row
    // for short rows.
    size_t tiff = iPCL_CompTIFFBound(ulRowSize);
    if (tiff < ulRowSize) tiff = ulRowSize;
    size_t total = 3 * static_cast<size_t>(ulRowSize) + tiff;
    auto* block = static_cast<uint8_t*>(std::calloc(total, 1));
    if (block == nullptr) return;
    xPCL_MemBuffer = block;
    xPCL_SeedRow = block;
    xPCL_CompBufRLE = block + ulRowSize;
    xPCL_CompBufDelta = block + 2 * static_cast<size_t>(ulRowSize);
    xPCL_CompBufTIFF = block + 3 * static_cast<size_t>(ulRowSize);
}

void PCL_Comp_ResetState() {
    PCL_Comp_ShutDown();
    xPCL_CompWrite = nullptr;
    xPCL_CompRefParam = 0;
    xPCL_CompRowSize = 0;
    xPCL_CompressionMode = -1;
    xPCL_IsStoredLine = 0;
}

void PCL_Comp_RasterRestarted() {
    if (xPCL_SeedRow != nullptr) std::memset(xPCL_SeedRow, 0, xPCL_CompRowSize);
    xPCL_IsStoredLine = 1;
    xPCL_CompressionMode = -1;
}

void iPCL_WriteData(const void* pData, uint32_t cbData) {
    if (xPCL_CompWrite != nullptr && pData != nullptr && cbData > 0)
        xPCL_CompWrite(xPCL_CompRefParam, pData, cbData);
}

void iPCL_WriteString(const char* szText) {
    if (szText == nullptr) return;
    iPCL_WriteData(szText, static_cast<uint32_t>(std::strlen(szText)));
}

void iPCL_WriteU8Data(uint32_t ulValue) {
    uint8_t b = static_cast<uint8_t>(ulValue);
    iPCL_WriteData(&b, 1);
}

void iPCL_WriteU16Data(uint32_t ulValue) {
    uint8_t b[2] = {static_cast<uint8_t>(ulValue), static_cast<uint8_t>(ulValue >> 8)};
    iPCL_WriteData(b, 2);
}

void iPCL_WriteU32Data(uint32_t ulValue) {
    uint8_t b[4] = {static_cast<uint8_t>(ulValue), static_cast<uint8_t>(ulValue >> 8),
                    static_cast<uint8_t>(ulValue >> 16), static_cast<uint8_t>(ulValue >> 24)};
    iPCL_WriteData(b, 4);
}

void iPCL_EncoderWriteCallback(uintptr_t ulRefParam, const void* pData, uint32_t cbData) {
    myWriteSwitch(reinterpret_cast<OUTCHANNEL*>(ulRefParam), pData, cbData);
}

// "ESC*b" <value> <terminator>.
static void WriteRasterCommand(uint32_t ulValue, char cTerminator) {
    char text[24];
    std::snprintf(text, sizeof text, "\x1B*b%u%c", ulValue, cTerminator);
    iPCL_WriteString(text);
}

void iPCL_SetCompressionMode(uint32_t ulMode) {
    if (static_cast<int32_t>(ulMode) == xPCL_CompressionMode) return;
    WriteRasterCommand(ulMode, 'M');
    xPCL_CompressionMode = static_cast<int32_t>(ulMode);
}

void iPCL_TransferBWData(const uint8_t* pData, uint32_t cbData) {
    WriteRasterCommand(cbData, 'W');
    iPCL_WriteData(pData, cbData);
}

void iPCL_TransferPCLXLBWData(const uint8_t* pData, uint32_t cbData) {
    iPCL_WriteU8Data(0xB1);  // ReadImage
    iPCL_WriteU8Data(0xFA);  // embedded data, uint32 length
    iPCL_WriteU32Data(cbData);
    iPCL_WriteData(pData, cbData);
    iPCL_WriteU8Data(0xB2);  // EndImage
}

void PCL_CompOneRow(const uint8_t* pRow) {
    if (xPCL_MemBuffer == nullptr || pRow == nullptr) return;
    const uint32_t rowSize = xPCL_CompRowSize;
    uint32_t used = rowSize;  // the row without its trailing zero bytes, at least 1
    while (used > 1 && pRow[used - 1] == 0) --used;

    if (used == 1 && pRow[0] == 0) {
        iPCL_SetCompressionMode(0);
        iPCL_TransferBWData(pRow, 0);
        std::memset(xPCL_SeedRow, 0, rowSize);
        xPCL_IsStoredLine = 1;
        return;
    }

    uint32_t method = 0;
    const uint8_t* pData = pRow;
    uint32_t cbData = used;
    if (xPCL_IsStoredLine == 1) {
        int32_t n = iPCL_CompDeltaRow(xPCL_SeedRow, pRow, rowSize, xPCL_CompBufDelta);
        if (n < static_cast<int64_t>(used)) {
            method = 3;
            pData = xPCL_CompBufDelta;
            cbData = static_cast<uint32_t>(n);
        }
    } else {
        int32_t n = iPCL_CompTIFF(pRow, used, xPCL_CompBufTIFF);
        if (n < static_cast<int64_t>(used)) {
            method = 2;
            pData = xPCL_CompBufTIFF;
            cbData = static_cast<uint32_t>(n);
        }
    }
    std::memcpy(xPCL_SeedRow, pRow, rowSize);
    xPCL_IsStoredLine = 1;
    iPCL_SetCompressionMode(method);
    iPCL_TransferBWData(pData, cbData);
}
