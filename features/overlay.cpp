// Overlays: a page image recorded from one job into the file the job names,
// and drawn underneath the pages of later jobs.
#include "features/overlay.h"

#include "core/frame.h"
#include "features/record_file.h"
#include "support/settings.h"
#include "support/text.h"

namespace {

constexpr size_t kDialogTextChars = 256;  // the utility module's text buffers
constexpr size_t kOverlayNameChars = 512;

// The overlay name of the job, bounded to its field.
void OverlayName(TCHAR (&szName)[kOverlayNameChars]) {
    TextCopy(szName, kOverlayNameChars, lpFrame->wszOverlayName);
}

}  // namespace

uint16_t DrvCreateOverLay() {
    if (lpFrame == nullptr) return 0;
    TCHAR szCaption[kDialogTextChars] = {};
    TCHAR szQuestion[kDialogTextChars] = {};
    GetOverlayCreateSTR(szCaption);
    GetOverlayCreateSTR1(szQuestion);
    szCaption[kDialogTextChars - 1] = 0;
    szQuestion[kDialogTextChars - 1] = 0;
    TCHAR szName[kOverlayNameChars];
    OverlayName(szName);
    // A name outside the system directory is refused (and reported) before
    // anything is asked: no box offers to create a file that would not be made.
    TCHAR szPath[kRecordPathChars];
    if (!RecordFilePath(szName, szPath, kRecordPathChars))
        return CreateRecordFile(szName, &lpFrame->hOverlayFile);

    constexpr size_t kTextChars = kDialogTextChars + 1 + kOverlayNameChars;
    TCHAR szText[kTextChars];
    TextCopy(szText, kTextChars, szQuestion);
    TextAppend(szText, kTextChars, TXT("\n"));
    TextAppend(szText, kTextChars, szName);
    const int iAnswer = MessageBox(nullptr, szText, szCaption,
                                   MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    // Cancelled: no file; the job's data goes nowhere.
    if (iAnswer != IDOK) return 1;
    return CreateRecordFile(szName, &lpFrame->hOverlayFile);
}

uint16_t DisplayOverlayQuery() {
    if (lpFrame == nullptr) return 0;
    if (lpFrame->ulOverlayParam == 0) {
        lpFrame->ulOverlayMode = 2;
        return 1;
    }
    TCHAR szCaption[kDialogTextChars] = {};
    GetOverlayLoadSTR(szCaption);
    szCaption[kDialogTextChars - 1] = 0;
    TCHAR szName[kOverlayNameChars];
    OverlayName(szName);
    const int iAnswer =
        MessageBox(nullptr, szName, szCaption, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
    lpFrame->ulOverlayMode = iAnswer == IDYES ? 2 : 0;
    return 1;
}

uint16_t DrvReadOverlay() {
    if (lpFrame == nullptr) return 0;
    TCHAR szName[kOverlayNameChars];
    OverlayName(szName);
    return ReadRecordFile(szName, &lpFrame->hOverlayFile, &lpFrame->ulOverlaySize);
}
