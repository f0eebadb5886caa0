// Watermarks: recorded from one job into the system directory, one file for
// portrait and one for landscape pages, and drawn on top of later pages.
#include "core/frame.h"
#include "features/overlay.h"
#include "features/record_file.h"
#include "support/text.h"

namespace {

// Rebuilds the path of the watermark for the current orientation into its
// field: the system directory plus the file name. NULL when the path does
// not fit (a cut path would name another file).
const TCHAR* WatermarkPath() {
    const bool bLandscape = lpFrame->usOrientation != 0;
    TCHAR* szPath = bLandscape ? lpFrame->wszWatermarkLandscape : lpFrame->wszWatermarkPortrait;
    const TCHAR* szFile = bLandscape ? TXT("pelk4.wml") : TXT("pelk4.wmp");
    return RecordFilePath(szFile, szPath, MAX_PATH) ? szPath : nullptr;
}

}  // namespace

uint16_t DrvCreateWaterMark() {
    if (lpFrame == nullptr) return 0;
    return CreateRecordFile(WatermarkPath(), &lpFrame->hWatermarkFile);
}

uint16_t DrvReadWaterMark() {
    if (lpFrame == nullptr) return 0;
    return ReadRecordFile(WatermarkPath(), &lpFrame->hWatermarkFile, nullptr);
}
