// The print information block (PINFO): the settings record the graphics
// driver hands over at the start of a document and of every page. A wire
// format in two exact layouts: 3356 bytes with wide (UTF-16LE) texts for the
// spooler edition, 1276 bytes with 8-bit texts for the frame-buffer edition.
// Offsets 0..107 are the same; everything behind the overlay name sits 512
// bytes earlier in the 8-bit layout. All integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Fields 0..107, common to both layouts.
#define PELK4_PINFO_HEAD                                                       \
    uint32_t ulResolution;     /*   0 dpi: 300, 600, 1200 (low 16 bits)   */  \
    uint32_t ulRetMode;        /*   4 0 off, 1 on, 2 grey (photo screen)  */  \
    uint32_t ulCopies;         /*   8                                      */  \
    uint32_t ulPaperSize;      /*  12 paper code 0..15 (low 8 bits)        */  \
    uint32_t ulPaperSource;    /*  16 tray code                            */  \
    uint32_t ulReserved20;     /*  20 carried, not used                    */  \
    uint8_t aubUnread24[20];   /*  24                                      */  \
    uint32_t ulReserved44;     /*  44 carried, not used                    */  \
    uint32_t ulPaperType;      /*  48 media type 0..10                     */  \
    uint32_t ulAltitude;       /*  52                                      */  \
    uint32_t ulDensity;        /*  56                                      */  \
    uint8_t aubUnread60[28];   /*  60                                      */  \
    uint32_t ulTonerSave;      /*  88                                      */  \
    uint32_t ulPowerSave;      /*  92                                      */  \
    uint32_t ulPagesPerSheet;  /*  96 N-up 1, 2, 4, 9, 16                  */  \
    uint32_t ulOrientation;    /* 100 0 portrait, nonzero landscape        */  \
    uint32_t ulFlags;          /* 104 kind of block                        */

// Fields behind the overlay name (spooler offsets 1132..1275).
#define PELK4_PINFO_BODY                                                       \
    uint32_t ulOverlayMode;        /* 1132 0 none, 1 create, 2 use          */ \
    uint32_t ulOverlayParam;       /* 1136 ask before applying              */ \
    uint32_t ulWatermarkMode;      /* 1140 0 none, 1 create, 2 use          */ \
    uint32_t ulDuplexMode;         /* 1144                                   */ \
    uint32_t ulBooklet;            /* 1148 1 = booklet                       */ \
    uint32_t ulPoster;             /* 1152 tiles per side, 0 = off           */ \
    uint32_t ulPosterOverlap;      /* 1156 rows                              */ \
    uint32_t ulCustomWidth;        /* 1160 pixels (paper code 15)            */ \
    uint32_t ulCustomHeight;       /* 1164 rows (paper code 15)              */ \
    uint32_t ulMediaParam;         /* 1168                                   */ \
    uint32_t ulFirstPageSource;    /* 1172 first page from ulFirstSource     */ \
    uint32_t ulUnread1176;         /* 1176                                   */ \
    uint32_t ulFirstSource;        /* 1180                                   */ \
    uint32_t ulUnread1184;         /* 1184                                   */ \
    uint32_t ulReverseOrder;       /* 1188 0 normal, 1 reverse, 2 odd, 3 even */ \
    uint32_t ulReserved1192;       /* 1192                                   */ \
    uint32_t ulReserved1196;       /* 1196                                   */ \
    uint32_t ulReserved1200;       /* 1200                                   */ \
    uint16_t usPageParam1204;      /* 1204                                   */ \
    uint16_t usPageParam1206;      /* 1206                                   */ \
    uint32_t ulWatermarkFirstOnly; /* 1208                                   */ \
    uint32_t ulReserved1212;       /* 1212                                   */ \
    uint8_t aubUnread1216[20];     /* 1216                                   */ \
    uint32_t ulJamRecovery;        /* 1236                                   */ \
    uint32_t ulBorder;             /* 1240                                   */ \
    uint32_t ulTimeout;            /* 1244                                   */ \
    uint32_t ulReserved1248;       /* 1248                                   */ \
    uint32_t ulUnread1252;         /* 1252                                   */ \
    uint32_t ulReprint;            /* 1256                                   */ \
    uint32_t ulRotate180;          /* 1260 rotate every page by 180 degrees  */ \
    uint32_t ulNupOrder;           /* 1264 N-up page order 0..3              */ \
    uint8_t aubUnread1268[8];      /* 1268                                   */

// Spooler-edition layout, 3356 bytes.
struct PINFO_W {
    PELK4_PINFO_HEAD
    char16_t wszOverlayName[512];  // 108
    PELK4_PINFO_BODY
    char16_t wszDocName[260];      // 1276
    char16_t wszPrinterName[260];  // 1796
    char16_t wszSpoolPort[260];    // 2316
    char16_t wszPortName[260];     // 2836
};

// Frame-buffer-edition layout, 1276 bytes.
struct PINFO_A {
    PELK4_PINFO_HEAD
    char szOverlayName[512];       // 108
    PELK4_PINFO_BODY
    uint8_t aubUnread764[128];     // 764 (756..891 not read)
    char szPrinterName[128];       // 892
    char szSpoolPort[128];         // 1020
    char szPortName[128];          // 1148
};

#pragma pack(pop)

#undef PELK4_PINFO_HEAD
#undef PELK4_PINFO_BODY

inline constexpr size_t kPInfoWideSize = 3356;
inline constexpr size_t kPInfoAnsiSize = 1276;
static_assert(sizeof(PINFO_W) == kPInfoWideSize);
static_assert(sizeof(PINFO_A) == kPInfoAnsiSize);

// The wire offsets, checked at compile time.
#define PELK4_AT(T, f, o) static_assert(offsetof(T, f) == (o), #T "." #f)
PELK4_AT(PINFO_W, ulResolution, 0);
PELK4_AT(PINFO_W, ulPaperType, 48);
PELK4_AT(PINFO_W, ulTonerSave, 88);
PELK4_AT(PINFO_W, ulFlags, 104);
PELK4_AT(PINFO_W, wszOverlayName, 108);
PELK4_AT(PINFO_W, ulOverlayMode, 1132);
PELK4_AT(PINFO_W, ulWatermarkMode, 1140);
PELK4_AT(PINFO_W, ulBooklet, 1148);
PELK4_AT(PINFO_W, ulPoster, 1152);
PELK4_AT(PINFO_W, ulFirstPageSource, 1172);
PELK4_AT(PINFO_W, ulFirstSource, 1180);
PELK4_AT(PINFO_W, ulReverseOrder, 1188);
PELK4_AT(PINFO_W, usPageParam1204, 1204);
PELK4_AT(PINFO_W, usPageParam1206, 1206);
PELK4_AT(PINFO_W, ulWatermarkFirstOnly, 1208);
PELK4_AT(PINFO_W, ulJamRecovery, 1236);
PELK4_AT(PINFO_W, ulBorder, 1240);
PELK4_AT(PINFO_W, ulRotate180, 1260);
PELK4_AT(PINFO_W, ulNupOrder, 1264);
PELK4_AT(PINFO_W, wszDocName, 1276);
PELK4_AT(PINFO_W, wszPrinterName, 1796);
PELK4_AT(PINFO_W, wszSpoolPort, 2316);
PELK4_AT(PINFO_W, wszPortName, 2836);
PELK4_AT(PINFO_A, szOverlayName, 108);
PELK4_AT(PINFO_A, ulOverlayMode, 620);
PELK4_AT(PINFO_A, ulWatermarkMode, 628);
PELK4_AT(PINFO_A, ulBooklet, 636);
PELK4_AT(PINFO_A, ulPoster, 640);
PELK4_AT(PINFO_A, ulFirstPageSource, 660);
PELK4_AT(PINFO_A, ulFirstSource, 668);
PELK4_AT(PINFO_A, ulReverseOrder, 676);
PELK4_AT(PINFO_A, usPageParam1206, 694);
PELK4_AT(PINFO_A, ulBorder, 728);
PELK4_AT(PINFO_A, ulRotate180, 748);
PELK4_AT(PINFO_A, ulNupOrder, 752);
PELK4_AT(PINFO_A, szPrinterName, 892);
PELK4_AT(PINFO_A, szSpoolPort, 1020);
PELK4_AT(PINFO_A, szPortName, 1148);
#undef PELK4_AT

// Flags word tests.
inline constexpr uint32_t kPInfoStartDocBit = 0x4;
inline constexpr uint32_t kPInfoStartPage = 0x8000;
inline constexpr uint32_t kPInfoFailWriteBit = 0x100000;
inline bool PInfoIsStartDoc(uint32_t flags) { return (flags & kPInfoStartDocBit) != 0; }
inline bool PInfoIsStartPage(uint32_t flags) { return flags == kPInfoStartPage; }

// Texts of a layout, independent of its character width.
inline const char16_t* PInfoOverlayName(const PINFO_W& p) { return p.wszOverlayName; }
inline const char* PInfoOverlayName(const PINFO_A& p) { return p.szOverlayName; }
inline const char16_t* PInfoPrinterName(const PINFO_W& p) { return p.wszPrinterName; }
inline const char* PInfoPrinterName(const PINFO_A& p) { return p.szPrinterName; }
inline const char16_t* PInfoPortName(const PINFO_W& p) { return p.wszPortName; }
inline const char* PInfoPortName(const PINFO_A& p) { return p.szPortName; }
inline char16_t* PInfoOverlayName(PINFO_W& p) { return p.wszOverlayName; }
inline char* PInfoOverlayName(PINFO_A& p) { return p.szOverlayName; }
inline char16_t* PInfoPrinterName(PINFO_W& p) { return p.wszPrinterName; }
inline char* PInfoPrinterName(PINFO_A& p) { return p.szPrinterName; }
inline char16_t* PInfoPortName(PINFO_W& p) { return p.wszPortName; }
inline char* PInfoPortName(PINFO_A& p) { return p.szPortName; }
inline constexpr size_t kPInfoWideNameChars = 260;
inline constexpr size_t kPInfoAnsiNameChars = 128;
