// PCL XL byte encoding (binary, low byte first) written through the PCL
// writer: data-type tag and value, attribute tag 0xF8 and attribute id, then
// operator bytes.
#pragma once

#include <cstdint>

#include "output/pcl_writer.h"

// Data-type tags.
inline constexpr uint8_t kPxlUByte = 0xC0;
inline constexpr uint8_t kPxlUInt16 = 0xC1;
// This tag and kPxlReal32XY have no helper in this header; code using them writes the tag and
// value itself, then calls PxlAttribute.
inline constexpr uint8_t kPxlUByteArray = 0xC8;
inline constexpr uint8_t kPxlUInt16XY = 0xD1;
inline constexpr uint8_t kPxlSInt16XY = 0xD3;
inline constexpr uint8_t kPxlReal32XY = 0xD5;
inline constexpr uint8_t kPxlAttrUByte = 0xF8;

// Attribute ids.
enum : uint8_t {
    kPxaPaletteDepth = 0x02,
    kPxaColorSpace = 0x03,
    kPxaPaletteData = 0x06,
    kPxaMediaSize = 0x25,
    kPxaMediaSource = 0x26,
    kPxaOrientation = 0x28,
    kPxaPageOrigin = 0x2A,
    kPxaPageScale = 0x2B,
    kPxaROP3 = 0x2C,
    kPxaCustomMediaSize = 0x2F,
    kPxaCustomMediaSizeUnits = 0x30,
    kPxaPageCopies = 0x31,
    kPxaPoint = 0x4C,
    kPxaClipMode = 0x54,
    kPxaColorDepth = 0x62,
    kPxaBlockHeight = 0x63,
    kPxaColorMapping = 0x64,
    kPxaCompressMode = 0x65,
    kPxaDestinationSize = 0x67,
    kPxaSourceHeight = 0x6B,
    kPxaSourceWidth = 0x6C,
    kPxaStartLine = 0x6D,
    kPxaDataOrg = 0x82,
    kPxaMeasure = 0x86,
    kPxaSourceType = 0x88,
    kPxaUnitsPerMeasure = 0x89,
    kPxaErrorReport = 0x8F,
};

// Operators.
enum : uint8_t {
    // Operators go out as bare bytes with no tag before them. ReadImage (0xB1) and EndImage (0xB2)
    // are not listed because iPCL_TransferPCLXLBWData writes them.
    kPxoBeginSession = 0x41,
    kPxoEndSession = 0x42,
    kPxoBeginPage = 0x43,
    kPxoEndPage = 0x44,
    kPxoOpenDataSource = 0x48,
    kPxoCloseDataSource = 0x49,
    kPxoSetColorSpace = 0x6A,
    kPxoSetCursor = 0x6B,
    kPxoSetPageOrigin = 0x75,
    kPxoSetPageScale = 0x77,
    kPxoSetROP = 0x7B,
    kPxoSetClipMode = 0x7F,
    kPxoBeginImage = 0xB0,
};

// The id follows its value, so the helpers below call this last.
inline void PxlAttribute(uint8_t ubAttr) {
    iPCL_WriteU8Data(kPxlAttrUByte);
    iPCL_WriteU8Data(ubAttr);
}
// PxlUByteAttr(1, kPxaColorMapping) writes C0 01 F8 64.
inline void PxlUByteAttr(uint32_t ulValue, uint8_t ubAttr) {
    iPCL_WriteU8Data(kPxlUByte);
    iPCL_WriteU8Data(ulValue);
    PxlAttribute(ubAttr);
}
// Only the low 16 bits are sent, low byte first: 4800 (0x12C0) as a source width becomes C1 C0 12
// F8 6C.
inline void PxlUInt16Attr(uint32_t ulValue, uint8_t ubAttr) {
    iPCL_WriteU8Data(kPxlUInt16);
    iPCL_WriteU16Data(ulValue);
    PxlAttribute(ubAttr);
}
// One tag covers both values, X before Y.
inline void PxlUInt16XYAttr(uint32_t ulX, uint32_t ulY, uint8_t ubAttr) {
    iPCL_WriteU8Data(kPxlUInt16XY);
    iPCL_WriteU16Data(ulX);
    iPCL_WriteU16Data(ulY);
    PxlAttribute(ubAttr);
}
// The casts keep the two's complement bits, so -1 goes out as FF FF. Values outside -32768 to
// 32767 lose their high bits.
inline void PxlSInt16XYAttr(int32_t lX, int32_t lY, uint8_t ubAttr) {
    iPCL_WriteU8Data(kPxlSInt16XY);
    iPCL_WriteU16Data(static_cast<uint32_t>(lX));
    iPCL_WriteU16Data(static_cast<uint32_t>(lY));
    PxlAttribute(ubAttr);
}
// An operator acts on the attributes written before it, so write those first.
inline void PxlOperator(uint8_t ubOp) { iPCL_WriteU8Data(ubOp); }
