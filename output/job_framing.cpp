// PJL job header and tailer of every emulation: the universal exit, the
// printer-panel settings, the language switch and, for PCL XL, the opening of
// the session with the attributes of the first page.
#include "output/job_framing.h"

#include "core/page.h"
#include "core/memory.h"
#include "core/paper.h"
#include "output/channel.h"
#include "output/pclxl_tags.h"
#include "output/pjl_values.h"

namespace {

// Builds the text and binary bytes that open and close a print job. WritePJLHeaderData and
// WritePJLTailerData collect their text in a WorkText, pick the language part by ubEmulation and
// send the block at the end. WritePCLXLPJLHeaderData instead writes through the PCL XL encoder,
// which it first binds to the job's channel. It stops with a list of attributes that no operator
// has taken yet, so WritePageHeader_PCLXL has to come next with its BeginPage. The tailer closes
// the data source and session that this header opened.
constexpr uint32_t kTextBlockSize = 512;

// An empty value turns this into a plain line writer, which is how the PCL XL header emits its
// fixed lines.
void AppendSetting(TEXTBLOCK& t, const char* szName, const char* szValue) {
    TextBlockAppend(t, szName);
    TextBlockAppend(t, szValue);
    TextBlockAppend(t, "\r\n");
}

// Only the listed values pass through; any other, such as 45, is sent as 15.
const char* PcxlTimeoutText(uint32_t ulTimeout) {
    switch (ulTimeout) {
        case 0: return "0";
        case 30: return "30";
        case 60: return "60";
        case 90: return "90";
        case 120: return "120";
        case 180: return "180";
        case 240: return "240";
        case 300: return "300";
        default: return "15";
    }
}

const char* RetText(uint32_t ulRetMode) {
    switch (ulRetMode) {
        case 1: return "ON";
        case 2: return "GRAY";
        default: return "OFF";
    }
}

}  // namespace

void WritePJLHeaderData(PAGE* f) {
    if (f == nullptr) return;
    WorkText w(f);
    // Without a work block the function returns before anything is written, so the job gets no
    // partial header.
    if (!w.Ok()) return;
    TEXTBLOCK& t = w.t;
    // The universal exit comes first so that the printer leaves whatever language it was in and
    // reads the following lines as PJL.
    TextBlockAppend(t, kUniversalExit);
    AppendSetting(t, "@PJL SET PAPERTYPE = ", PjlPaperTypeText(f->usPaperType));
    AppendSetting(t, "@PJL SET DENSITY = ", PjlDensityText(f->usDensity));
    PjlAppendTonerSave(t, f->usTonerSave);
    PjlAppendPowerSave(t, f->usPowerSave);
    AppendSetting(t, "@PJL SET JAMRECOVERY = ", f->ulJamRecovery == 1 ? "ON" : "OFF");
    AppendSetting(t, "@PJL SET REPRINT = ", f->ulReprint != 0 ? "ON" : "OFF");
    AppendSetting(t, "@PJL SET ALTITUDE = ", f->usAltitude == 1 ? "HIGH" : "LOW");
    // The language switch has to follow all settings, because the bytes after ENTER LANGUAGE are
    // read by the chosen language and no longer as PJL.
    switch (f->ubEmulation) {
        case 0:
        case 1:
        case 2:
            PjlAppendDuplex(t, f->ulDuplexMode);
            TextBlockAppend(t, "@PJL ENTER LANGUAGE = TZPL\r\n");
            break;
        case 3:
            TextBlockAppend(t, "@PJL ENTER LANGUAGE = PCL\r\n");
            // The literal is split because E is a hex digit and would otherwise be read as part of
            // the escape. The reset goes before copies and duplex, which it would set back to
            // their defaults.
            TextBlockAppend(t, "\x1B" "E");
            TextBlockAppend(t, "\x1B&l");
            TextBlockAppendNumber(t, f->usCopies);
            TextBlockAppend(t, "X");
            // Mode 0 sends no duplex command and leaves the state set by the reset. With 3 copies
            // and mode 2 the printer gets ESC&l3X and then ESC&l2S.
            if (f->ulDuplexMode != 0) {
                TextBlockAppend(t, "\x1B&l");
                TextBlockAppendNumber(t, f->ulDuplexMode);
                TextBlockAppend(t, "S");
            }
            break;
        case 4:
            TextBlockAppend(t, "@PJL ENTER LANGUAGE = PCLXL\r\n");
            break;
        case 5:
            TextBlockAppend(t, "@PJL ENTER LANGUAGE = BRISK\r\n");
            TextBlockAppend(t, "$PJL JOB START\r\n");
            break;
        default:
            TextBlockAppend(t, "@PJL ENTER LANGUAGE = TZPL\r\n");
            break;
    }
    w.Send(f);
}

void WritePCLXLPJLHeaderData(PAGE* f) {
    if (f == nullptr) return;
    // The encoder must be bound to this job's channel before the first iPCL or Pxl call below.
    PCL_Comp_Initialize(iPCL_EncoderWriteCallback, ChannelRefParam(f));

    char text[kTextBlockSize] = {};
    TEXTBLOCK t{text, kTextBlockSize};
    TextBlockAppend(t, kUniversalExit);
    AppendSetting(t, "@PJL COMMENT KORVANE PCL XL Driver", "");
    AppendSetting(t, "@PJL COMMENT for Windows NT 4.0", "");
    AppendSetting(t, "@PJL SET RESOLUTION=600", "");
    PjlAppendDuplex(t, f->ulDuplexMode);
    AppendSetting(t, "@PJL SET PAPERTYPE=", PjlPaperTypeText(f->usPaperType));
    AppendSetting(t, "@PJL DEFAULT TIMEOUT = ", PcxlTimeoutText(f->ulTimeout));
    AppendSetting(t, "@PJL SET DENSITY = ", PjlDensityText(f->usDensity));
    PjlAppendTonerSave(t, f->usTonerSave);
    PjlAppendPowerSave(t, f->usPowerSave);
    AppendSetting(t, "@PJL SET RET = ", RetText(f->usRetMode));
    AppendSetting(t, "@PJL SET BANNERSHEET=OFF", "");
    AppendSetting(t, "@PJL SET TIMESTAMP=OFF", "");
    AppendSetting(t, "@PJL ENTER LANGUAGE = PCLXL", "");
    // The PJL text goes out before the binary part, so its ENTER LANGUAGE line stands directly
    // ahead of the stream header.
    iPCL_WriteString(text);

    // Stream header: ")" selects the little-endian binding.
    iPCL_WriteString(") HP-PCL XL;2;0;Comment pelk4 raster");
    // Sent as counted data because the zero byte would end a string early. The line feed closes
    // the stream header.
    static const uint8_t kHeaderEnd[] = {0x20, 0x20, 0x00, 0x0A};
    iPCL_WriteData(kHeaderEnd, sizeof kHeaderEnd);

    // Together with the inch measure below, this makes one user unit one pixel: 600 units per inch
    // at 600 dpi. In PCL XL the attributes come first and the operator that uses them follows.
    PxlUInt16XYAttr(f->usResolution, f->usResolution, kPxaUnitsPerMeasure);
    PxlUByteAttr(0, kPxaMeasure);      // eInch
    PxlUByteAttr(2, kPxaErrorReport);  // eErrorPage
    PxlOperator(kPxoBeginSession);
    PxlUByteAttr(0, kPxaSourceType);   // eDefaultDataSource
    PxlUByteAttr(1, kPxaDataOrg);      // eBinaryLowByteFirst
    PxlOperator(kPxoOpenDataSource);

    // The attribute list of the first page's BeginPage.
    PxlUByteAttr(0, kPxaOrientation);  // ePortraitOrientation
    // A custom size is sent as a unit and two dimensions in place of the media size code; only the
    // low byte of usMediaParam fits the unit attribute.
    if (f->usPaperSize == kCustomPaper) {
        PxlUByteAttr(f->usMediaParam & 0xFF, kPxaCustomMediaSizeUnits);
        PxlUInt16XYAttr(f->usCustomWidth, f->usCustomHeight, kPxaCustomMediaSize);
    } else {
        PxlUByteAttr(HbpPaperByte(f->usPaperSize), kPxaMediaSize);
    }
    PxlUByteAttr(HbpPaperSourceByte(f->usPaperSource), kPxaMediaSource);
}

void WritePJLTailerData(PAGE* f) {
    if (f == nullptr) return;
    WorkText w(f);
    if (!w.Ok()) return;
    TEXTBLOCK& t = w.t;
    switch (f->ubEmulation) {
        case 3:
            TextBlockAppend(t, kUniversalExit);
            break;
        case 4: {
            // The closing zero lets the two operator bytes be appended as a string. They undo the
            // header in reverse order: data source first, then session.
            const char kClose[] = {static_cast<char>(kPxoCloseDataSource),
                                   static_cast<char>(kPxoEndSession), 0};
            TextBlockAppend(t, kClose);
            TextBlockAppend(t, kUniversalExit);
            break;
        }
        case 5:
            TextBlockAppend(t, "$PJL EOJ\r\n");
            TextBlockAppend(t, "$PJL SYNC\r\n");
            TextBlockAppend(t, "$PJL RELEASE 0 2047\r\n");
            TextBlockAppend(t, "$PJL GARBAGE\r\n");
            TextBlockAppend(t, kUniversalExit);
            TextBlockAppend(t, "\r\n");
            break;
        default: {
            static const uint8_t kEndOfJob = 0x09;  // TZPL end-of-job record
            // Written straight to the channel while the text still waits in the work block, so the
            // record reaches the printer ahead of the universal exit.
            myWriteSwitch(f, &kEndOfJob, 1);
            TextBlockAppend(t, kUniversalExit);
            break;
        }
    }
    w.Send(f);
}
