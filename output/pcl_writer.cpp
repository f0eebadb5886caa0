// The PCL writer: its state, its work block, its plain writers and the
// PCL5e row compressor that picks a method for each row.
#include "output/pcl_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/channel.h"
#include "output/text_block.h"

PCLWRITEFUNC xPCL_CompWrite = nullptr;
uintptr_t xPCL_CompRefParam = 0;

void PCL_Comp_Initialize(PCLWRITEFUNC pfWrite, uintptr_t ulRefParam) {
    xPCL_CompWrite = pfWrite;
    xPCL_CompRefParam = ulRefParam;
}

void PCL_Comp_ResetState() { PCL_Comp_Initialize(nullptr, 0); }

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

namespace {

// Room for the raster commands of one row, a method and a transfer.
constexpr uint32_t kRasterCommandsMax = 32;

// Writes "ESC*b" <value> <terminator> at p (at most 14 bytes); returns the
// end. Rows call it twice, so it writes in place rather than appending.
char* PutRasterCommand(char* p, uint32_t ulValue, char cTerminator) {
    *p++ = '\x1B';
    *p++ = '*';
    *p++ = 'b';
    p = PutDecimal(p, ulValue);
    *p++ = cTerminator;
    return p;
}

void WriteRasterCommand(uint32_t ulValue, char cTerminator) {
    char text[kRasterCommandsMax];
    iPCL_WriteData(text, static_cast<uint32_t>(PutRasterCommand(text, ulValue, cTerminator) - text));
}

}  // namespace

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

void PCL_Raster_Begin(PCLRASTER& raster, uint32_t ulRowSize, PclRowChoice choice) {
    raster.coder.Start(ulRowSize, choice);
    raster.lMethod = -1;
    raster.ulBlankRows = 0;
}

void iPCL_SetCompressionMode(PCLRASTER& raster, uint32_t ulMode) {
    if (static_cast<int32_t>(ulMode) == raster.lMethod) return;
    WriteRasterCommand(ulMode, 'M');
    raster.lMethod = static_cast<int32_t>(ulMode);
}

// The raster Y offset takes at most this many rows.
static constexpr uint32_t kMaxYOffset = 32767;

void PCL_Raster_MoveOverBlankRows(PCLRASTER& raster) {
    while (raster.ulBlankRows > 0) {
        const uint32_t n = raster.ulBlankRows < kMaxYOffset ? raster.ulBlankRows : kMaxYOffset;
        WriteRasterCommand(n, 'Y');
        raster.ulBlankRows -= n;
    }
}

void PCL_CompOneRow(PCLRASTER& raster, const uint8_t* pRow) {
    if (!raster.coder.Started() || pRow == nullptr) return;
    const PCLROW row = raster.coder.Code(pRow, raster.lMethod);
    if (row.bBlank) {
        ++raster.ulBlankRows;
        return;
    }
    PCL_Raster_MoveOverBlankRows(raster);
    // The method (when it changes) and the transfer command go out as one
    // piece, then the data.
    char text[kRasterCommandsMax];
    char* end = text;
    if (static_cast<int32_t>(row.ulMethod) != raster.lMethod) {
        end = PutRasterCommand(end, row.ulMethod, 'M');
        raster.lMethod = static_cast<int32_t>(row.ulMethod);
    }
    end = PutRasterCommand(end, row.cbData, 'W');
    iPCL_WriteData(text, static_cast<uint32_t>(end - text));
    iPCL_WriteData(row.pData, row.cbData);
}

void PCL_Raster_SkipRows(PCLRASTER& raster, uint32_t ulRows) {
    if (raster.coder.Choice() == PclRowChoice::kCompact) {
        raster.ulBlankRows += ulRows;  // the vertical move will clear the seed row
        raster.coder.SeedCleared();
        return;
    }
    char move[32];
    std::snprintf(move, sizeof move, "\x1B*p+%uY", static_cast<unsigned>(ulRows));
    iPCL_WriteString("\x1B*r1A");
    iPCL_WriteString(move);
    iPCL_WriteString("\x1B*rC");
    // Leaving raster graphics zeroed the printer's seed row and its method.
    PCL_Comp_RasterRestarted(raster);
}

void PCL_Raster_End(PCLRASTER& raster) {
    raster.ulBlankRows = 0;
    iPCL_WriteString("\x1B*rC");
    raster.coder.Stop();
}

void PCL_Comp_RasterRestarted(PCLRASTER& raster) {
    raster.coder.SeedCleared();
    raster.lMethod = -1;
}
