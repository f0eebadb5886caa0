// PJL value texts and the paper and tray codes of the host-based languages.
#include "output/pjl_values.h"

// Turns numeric job settings into PJL words and lines, and into the paper and tray bytes of the
// page headers. The text functions return string literals, which the caller must not free, while
// the append functions add finished lines to the caller's text block. Unknown codes never fail:
// they fall back to a default or, for duplex, add nothing.
const char* PjlPaperTypeText(uint32_t ulPaperType) {
    static const char* const kNames[] = {"OFF",   "NORMAL", "THICK", "THIN", "BOND", "COLOR",
                                         "CARD",  "LABEL",  "OHP",   "ENV",  "USED"};
    return ulPaperType < sizeof kNames / sizeof kNames[0] ? kNames[ulPaperType] : "OFF";
}

// The codes do not follow the levels: 1 gives "1", 2 gives "5", and 0 or an unknown code gives the
// middle "3".
const char* PjlDensityText(uint32_t ulDensity) {
    switch (ulDensity) {
        case 1: return "1";
        case 2: return "5";
        default: return "3";
    }
}

// Only exact matches count: 20 gives "5", not the nearest listed time.
const char* PjlPowerSaveTimeText(uint32_t ulMinutes) {
    switch (ulMinutes) {
        case 10: return "10";
        case 15: return "15";
        case 30: return "30";
        case 45: return "45";
        case 60: return "60";
        default: return "5";
    }
}

// Values other than 1 and 2 switch the mode off explicitly.
void PjlAppendTonerSave(TEXTBLOCK& t, uint32_t ulTonerSave) {
    if (ulTonerSave == 2) return;  // the printer's own setting
    TextBlockAppend(t, ulTonerSave == 1 ? "@PJL SET ECONOMODE = ON\r\n" : "@PJL SET ECONOMODE = OFF\r\n");
}

// One value is both switch and minutes: 0 writes OFF, 30 writes ON and a time of 30, and an
// unlisted 7 writes ON and a time of 5.
void PjlAppendPowerSave(TEXTBLOCK& t, uint32_t ulPowerSave) {
    if (ulPowerSave == 0) {
        TextBlockAppend(t, "@PJL DEFAULT POWERSAVE = OFF ");
        TextBlockAppend(t, "\r\n");
        return;
    }
    TextBlockAppend(t, "@PJL DEFAULT POWERSAVE = ON");
    TextBlockAppend(t, "\r\n");
    TextBlockAppend(t, "@PJL DEFAULT POWERSAVETIME = ");
    TextBlockAppend(t, PjlPowerSaveTimeText(ulPowerSave));
    TextBlockAppend(t, "\r\n");
}

// Code 3 turns duplex off explicitly; 0 or an unknown code writes no line and so leaves the
// printer's setting alone.
void PjlAppendDuplex(TEXTBLOCK& t, uint32_t ulDuplexMode) {
    switch (ulDuplexMode) {
        case 1:
            TextBlockAppend(t, "@PJL SET DUPLEX=ON\r\n");
            TextBlockAppend(t, "@PJL SET BINDING=LONGEDGE\r\n");
            break;
        case 2:
            TextBlockAppend(t, "@PJL SET DUPLEX=ON\r\n");
            TextBlockAppend(t, "@PJL SET BINDING=SHORTEDGE\r\n");
            break;
        case 3:
            TextBlockAppend(t, "@PJL SET DUPLEX=OFF\r\n");
            break;
        default:
            break;
    }
}

uint8_t HbpPaperByte(uint32_t ulPaperSize) {
    //                              0  1  2  3   4  5   6   7   8  9  10 11 12  13  14  15
    static const uint8_t kBytes[] = {0, 0, 1, 3, 24, 2, 11, 16, 17, 6, 7, 9, 8, 23, 12, 21};
    // The entries are single bytes, so sizeof is also their count: code 4 gives 24, and 16 or
    // above gives 0.
    return ulPaperSize < sizeof kBytes ? kBytes[ulPaperSize] : 0;
}

// Codes without a case, such as 3 and 5, get the automatic tray.
uint8_t HbpPaperSourceByte(uint32_t ulPaperSource) {
    switch (ulPaperSource) {
        case 1: return 4;  // upper cassette
        case 2: return 5;  // lower cassette
        case 4: return 2;  // manual feed
        case 6: return 3;  // multi-purpose tray
        default: return 1; // automatic
    }
}
