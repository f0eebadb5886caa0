// The PCL writer: a small module with module-wide state that compresses PCL5e
// raster rows (methods 0, 2 and 3) and writes bytes through a callback. The
// job header, the PCL XL page framing and the PCL band senders all write
// through it; iPCL_EncoderWriteCallback hands the bytes to the output channel.
#pragma once

#include <cstdint>

#include "codec/pcl_rows.h"
#include "core/page.h"

// Write callback: (reference parameter, bytes, count).
using PCLWRITEFUNC = void (*)(uintptr_t ulRefParam, const void* pData, uint32_t cbData);

// ------------------------------------------------------ module-wide state
extern PCLWRITEFUNC xPCL_CompWrite;     // NULL: writing disabled
extern uintptr_t xPCL_CompRefParam;     // first argument of the callback
extern uint32_t xPCL_CompRowSize;       // row size of the row compressor
extern int32_t xPCL_CompressionMode;    // method last announced; -1 = none yet
extern int32_t xPCL_IsStoredLine;       // 1: the seed row holds the previous row sent
extern uint8_t* xPCL_MemBuffer;         // the work block (C heap)
extern uint8_t* xPCL_SeedRow;           // area 1: the last row sent
extern uint8_t* xPCL_CompBufRLE;        // area 2: reserved
extern uint8_t* xPCL_CompBufTIFF;       // area 3: output of method 2
extern uint8_t* xPCL_CompBufDelta;      // area 4: output of method 3

// Sets the row size and the callback, forgets the announced method and the
// seed row, and takes a new work block (releasing an earlier one). Without a
// work block the row compressor sends nothing; plain writing still works.
void PCL_Comp_Initialize(uint32_t ulRowSize, PCLWRITEFUNC pfWrite, uintptr_t ulRefParam);
void PCL_Comp_ShutDown();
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

// "ESC*b<method>M" unless the method is the one announced last.
void iPCL_SetCompressionMode(uint32_t ulMode);
// "ESC*b<count>W" and the data.
void iPCL_TransferBWData(const uint8_t* pData, uint32_t cbData);
// PCL XL ReadImage with the data embedded (length as uint32), then EndImage.
void iPCL_TransferPCLXLBWData(const uint8_t* pData, uint32_t cbData);

// --------------------------------------------------------- compression
// Compresses and sends one PCL5e raster row of xPCL_CompRowSize bytes.
void PCL_CompOneRow(const uint8_t* pRow);
// The printer left raster graphics (and so holds a zero seed row and
// method 0): the next row starts from a zero seed row and announces its
// method again.
void PCL_Comp_RasterRestarted();
