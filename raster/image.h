// Image records of the display list: 1, 4 or 8 bits a pixel, optionally
// mirrored, rotated a quarter turn and scaled, halftoned and merged into the
// frame under the current ROP3 (raster path) or sent as 1-bit bitmaps
// (vector path). The image position is taken from usCurX and usCurY of FRAME.
//
// Record operands: a 12-byte header (ubLeftSkip, ubBitsPerPixel, bPalette,
// ubImageFlags, then u16 usSrcRows, usSrcWidth, usDstRows, usDstWidth,
// little-endian), then the palette (if any) and the rows. Plain black-and-
// white bitmaps at their own size are drawn as the source of a span record;
// everything else is converted to darkness levels, scaled by pixel
// replication and halftoned with the image screen before the ROP3 merge.
#pragma once

#include <cstdint>

#include "core/page.h"

inline constexpr uint8_t kImageRotate = 0x01;  // ubImageFlags: landscape, a quarter turn
inline constexpr uint8_t kImageMirror = 0x02;  // ubImageFlags: mirror every row

struct IMAGEHEADER {
    uint8_t ubLeftSkip;      // leading pixels of every 1-bit row not drawn
    uint8_t ubBitsPerPixel;  // 1, 4, 8 or 24
    uint8_t bPalette;        // 1-bit image: an 8-byte palette precedes the rows
    uint8_t ubImageFlags;
    uint16_t usSrcRows;
    uint16_t usSrcWidth;
    uint16_t usDstRows;
    uint16_t usDstWidth;
};
IMAGEHEADER ReadImageHeader(const uint8_t* lpRecord);

// Draws the image whose 12-byte header starts at lpRecord (the byte after the
// DL_Image opcode; the whole record, ImageRecordLength bytes with the opcode,
// is present). Palettes and some rows are rewritten in place. Returns the
// byte after the image data, NULL for an unsupported depth.
uint8_t* RenderingImage(PAGE* pPage, uint8_t* lpRecord, int16_t sOriginY, int16_t sOriginX);

// The depths (raster path). Each takes the data after the header and returns
// the byte after the image data. ColorDepth24 draws nothing and consumes
// nothing.
uint8_t* ColorDepth1(PAGE* pPage, uint8_t* lpData, uint8_t bRotate, uint8_t ubLeftSkip, uint8_t ubDepth, uint8_t bPalette,
                     uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth);
uint8_t* ColorDepth4(PAGE* pPage, uint8_t* lpData, uint8_t bRotate, uint8_t ubLeftSkip, uint8_t ubDepth, uint8_t bPalette,
                     uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth);
uint8_t* ColorDepth8(PAGE* pPage, uint8_t* lpData, uint8_t bRotate, uint8_t ubLeftSkip, uint8_t ubDepth, uint8_t bPalette,
                     uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth);
uint8_t* ColorDepth24(PAGE* pPage, uint8_t* lpData, uint8_t bRotate, uint8_t ubLeftSkip, uint8_t ubDepth, uint8_t bPalette,
                      uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth);

// How a 1-bit image is drawn. At its own size a black-on-white image (no
// palette, or a palette of white then black) is its own bitmap, and a
// white-on-black one is that bitmap inverted; anything else (another size,
// other colours) goes through the halftone path, which gives the same pixels
// for pure black and white. lpPalette: the two colours (blue, green, red,
// spare), read only when bPalette is set; the spare bytes are not looked at.
enum class OneBitForm : uint8_t { Halftone, Direct, Inverted };
OneBitForm ImageOneBitForm(const uint8_t* lpPalette, uint8_t bPalette, uint16_t usSrcRows, uint16_t usSrcWidth,
                           uint16_t usDstRows, uint16_t usDstWidth);

// Halftones, scales and ROP-merges an image into the frame with its top-left
// destination pixel at (left + skip, top). lpData is the palette
// (usPaletteBytes, 4 bytes a colour: blue, green, red, spare) followed by the
// rows; a 1-bit image without palette is black (1) on white (0). Source
// pixels of a 1-bit row are read from pixel `skip` on. Rotated, the image is
// turned a quarter turn (the source's right edge becomes the top row) and
// occupies dstRows columns and dstWidth rows. Rows and columns outside the
// frame are not drawn; nothing is drawn when a band cannot be committed or a
// working buffer cannot be allocated, or when the ROP3 needs a pattern and
// lpPattern is NULL. Palette spare bytes are overwritten with intensities.
void StretchDibToDev(PAGE* pPage, uint8_t* lpData, uint16_t usTop, uint16_t usLeft, uint8_t ubSkip, uint8_t ubDepth,
                     uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth,
                     uint16_t usPaletteBytes, const uint8_t* lpPattern, uint8_t bRotate);

// The vector path's form of StretchDibToDev: the same conversion, scaling
// and screening into a 1-bit bitmap (1 = black, no ROP3 applied) whose row
// bit b lies on column usLeft + b: usRows rows from usTop (the rows inside
// the frame of ulFrameHeight rows), usRowBytes = 4 x ((skip + W + 31) / 32)
// bytes a row, W the destination width. pOut->lpBits is NULL when nothing
// lies inside the frame; the caller frees it. False when memory runs out.
struct IMAGEBITMAP {
    uint8_t* lpBits;
    uint16_t usRows;
    uint16_t usRowBytes;
};
bool StretchDibToBitmap(PAGE* pPage, uint8_t* lpData, uint16_t usTop, uint16_t usLeft, uint8_t ubSkip, uint8_t ubDepth,
                        uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth,
                        uint16_t usPaletteBytes, uint8_t bRotate, uint32_t ulFrameWidth, uint32_t ulFrameHeight,
                        IMAGEBITMAP* pOut);

// ------------------------------------------------------------ conversions
// Single-pixel masks: BitTable[n] has only bit 31 - n set (pixel n of a
// big-endian frame word), ByteBitTable[n] is 1 << n.
extern const uint32_t BitTable[32];
extern const uint8_t ByteBitTable[8];

// Bytes of one source row and of the palette before the rows, by depth
// (0 for depths that carry no rows).
uint32_t ImageRowBytes(uint8_t ubDepth, uint32_t ulSkip, uint32_t ulWidth);
uint32_t ImagePaletteBytes(uint8_t ubDepth, uint8_t bPalette);

// Replication table of n source pixels spread over w destination pixels:
// entry i = floor((i + 1) w / n) - floor(i w / n), the number of destination
// pixels source pixel i covers (0 when shrinking drops it). Entries are
// 16-bit, so every enlargement up to the 65535-pixel maximum is exact.
void BuildReplicationTable(uint16_t* lpRep, uint32_t n, uint32_t w);
// First destination row of source line k of m lines spread over h rows:
// floor(k h / m); line k covers rows ImageLineStart(k) to ImageLineStart(k + 1) - 1.
uint32_t ImageLineStart(uint32_t k, uint32_t m, uint32_t h);

// Writes each colour's intensity (11 blue + 59 green + 30 red) / 100 into its
// spare byte, for usColours colours of 4 bytes.
void SetPaletteIntensities(uint8_t* lpPalette, uint16_t usColours);
// Darkness (255 - remapped intensity) of every pixel value into aubTone
// (256 entries): palette index for 1 and 4 bits (palette spare bytes hold the
// intensities; a 1-bit image without palette is black on white), the
// intensity itself for 8 bits.
void BuildToneTable(PAGE* pPage, uint8_t* aubTone, const uint8_t* lpPalette, uint8_t ubDepth);

// Fills lpLine from index ulStart with the darkness of usCount source pixels
// of one row (from pixel ulFirstPixel), source pixel i repeated lpRep[i]
// times; writes nothing at or past ulLimit. Returns the index after the last
// byte written.
uint32_t ConvertPBitmap(const uint8_t* aubTone, const uint8_t* lpRow, uint8_t* lpLine, const uint16_t* lpRep,
                        uint32_t ulFirstPixel, uint16_t usCount, uint32_t ulStart, uint32_t ulLimit,
                        uint8_t ubDepth);
// The same for one source column, read from row 0 down: column ulFirstPixel
// + usSrcWidth - 1 - usLine (landscape line usLine), rows ulRowBytes apart.
uint32_t ConvertLBitmap(const uint8_t* aubTone, const uint8_t* lpData, uint8_t* lpLine, const uint16_t* lpRep,
                        uint32_t ulRowBytes, uint32_t ulFirstPixel, uint16_t usCount, uint16_t usSrcWidth,
                        uint16_t usLine, uint32_t ulStart, uint32_t ulLimit, uint8_t ubDepth);

// Mirrors every row in place: its usWidth pixels (from pixel ubLeftSkip on,
// for 1-bit rows) written back in reverse order. lpData is the image data
// after the header (the rows start after the depth's palette).
void MirrorBitmap(uint8_t* lpData, uint8_t ubLeftSkip, uint8_t ubDepth, uint8_t bPalette, uint16_t usRows,
                  uint16_t usWidth);
// Writes the quarter-turned copy of a 1-bit bitmap: destination row r
// (0 .. width - 1) holds source column width - 1 - r (counted from pixel
// ubLeftSkip), its pixel k taken from source row k. Source rows are
// 4 x ((ubLeftSkip + width + 31) / 32) bytes, destination rows
// 4 x ((rows + 31) / 32) bytes (written whole).
void RotateLandBitmap(const uint8_t* lpSrc, uint8_t* lpDst, uint16_t usRows, uint16_t usWidth,
                      uint8_t ubLeftSkip = 0);
