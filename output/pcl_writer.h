// The PCL writer: writes bytes through a callback (the job header, the PCL XL
// page framing and the PCL band senders all write through it;
// iPCL_EncoderWriteCallback hands the bytes to the output channel), and the
// PCL5e raster writer of a page, which sends rows through the row coder of
// codec/pcl_rows.h and announces their methods.
#pragma once

#include <cstdint>

#include "codec/pcl_rows.h"
#include "core/page.h"

// Write callback: (reference parameter, bytes, count).
using PCLWRITEFUNC = void (*)(uintptr_t ulRefParam, const void* pData, uint32_t cbData);

// ------------------------------------------------------ module-wide state
extern PCLWRITEFUNC xPCL_CompWrite;     // NULL: writing disabled
extern uintptr_t xPCL_CompRefParam;     // first argument of the callback

// Installs the write callback.
void PCL_Comp_Initialize(PCLWRITEFUNC pfWrite, uintptr_t ulRefParam);
// Back to the state of a freshly loaded module (tests).
void PCL_Comp_ResetState();

// ------------------------------------------------------------- writing
void iPCL_WriteData(const void* pData, uint32_t cbData);
void iPCL_WriteString(const char* szText);    // without the terminator
void iPCL_WriteU8Data(uint32_t ulValue);      // low byte
void iPCL_WriteU16Data(uint32_t ulValue);     // low 16 bits, low byte first
void iPCL_WriteU32Data(uint32_t ulValue);     // low byte first
// Writes to the output channel given as the reference parameter
// (ChannelRefParam).
void iPCL_EncoderWriteCallback(uintptr_t ulRefParam, const void* pData, uint32_t cbData);
inline uintptr_t ChannelRefParam(OUTCHANNEL* pChannel) { return reinterpret_cast<uintptr_t>(pChannel); }

// "ESC*b<count>W" and the data.
void iPCL_TransferBWData(const uint8_t* pData, uint32_t cbData);
// PCL XL ReadImage with the data embedded (length as uint32), then EndImage.
void iPCL_TransferPCLXLBWData(const uint8_t* pData, uint32_t cbData);

// ---------------------------------------------------- PCL5e raster rows
// The raster writer of one PCL5e page, owned by its sender: the row coder
// with its seed row, the method last announced, and (compact choice) the
// blank rows not yet moved over.
struct PCLRASTER {
    PclRowCoder coder;
    int32_t lMethod = -1;     // method last announced; -1 = none yet
    uint32_t ulBlankRows = 0; // compact choice: blank rows waiting for a vertical move
};

// Starts a page of rows of ulRowSize bytes: nothing announced, no seed row.
// Without work areas the rows are not sent; plain writing still works.
void PCL_Raster_Begin(PCLRASTER& raster, uint32_t ulRowSize, PclRowChoice choice);
// "ESC*b<method>M" unless the method is the one announced last.
void iPCL_SetCompressionMode(PCLRASTER& raster, uint32_t ulMode);
// Compresses and sends one PCL5e raster row of the page's row size.
void PCL_CompOneRow(PCLRASTER& raster, const uint8_t* pRow);
// Blank rows (compact choice): moves down over those still waiting, as
// "ESC*b<rows>Y" (which also clears the seed row).
void PCL_Raster_MoveOverBlankRows(PCLRASTER& raster);
// Rows without drawing: leaves raster graphics, moves down ulRows rows and
// enters it again (designed), or adds them to the blank rows (compact).
void PCL_Raster_SkipRows(PCLRASTER& raster, uint32_t ulRows);
// Ends the page's raster graphics ("ESC*rC"; blank rows still waiting are
// not moved over: nothing is printed below them) and releases the coder.
void PCL_Raster_End(PCLRASTER& raster);
// The printer left raster graphics (and so holds a zero seed row and
// method 0): the next row starts from a zero seed row and announces its
// method again.
void PCL_Comp_RasterRestarted(PCLRASTER& raster);
