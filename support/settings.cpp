// The settings lookups: each one loads the utility module, reads one entry of
// the section "Driver Data" and releases the module again. When the module
// cannot be found, loaded or lacks its export, the entry's default stands:
// the result word or buffer holds the default before the call.
#include "support/settings.h"

#include "support/gateway.h"
#include "support/text.h"

namespace {

const TCHAR kSection[] = TXT("Driver Data");

// One load, call, release cycle; the release's result.
BOOL RunLookup(uint32_t ulSelector, IniPEntry* pEntry) {
    HMODULE hSelf = GetModuleHandleA(kUIMRendererName);
    KVUTDLL_LoadLibraryEx(hSelf, nullptr, kUIMFindText, kUIMReplaceText);
    KVUTDLL_IniP_Data(ulSelector, kSection, kIniPRead, pEntry);
    return KVUTDLL_ReleaseLibrary();
}

uint16_t TextLookup(const TCHAR* lpszKey, const TCHAR* lpszDefault, TCHAR* pBuf) {
    TCHAR aResult[kIniPTextChars];
    TextCopy(aResult, kIniPTextChars, lpszDefault);
    IniPEntry entry{};
    entry.ulType = kIniPText;
    entry.lpszKey = lpszKey;
    entry.lpszDefault = lpszDefault;
    entry.lpszResult = aResult;
    uint16_t result = static_cast<uint16_t>(RunLookup(kIniPSelectText, &entry));
    // The module promises a terminated text; the buffer's end holds one anyway.
    aResult[kIniPTextChars - 1] = 0;
    if (pBuf != nullptr) TextCopy(pBuf, kSettingsTextChars, aResult);
    return result;
}

}  // namespace

uint32_t GetEmulation() {
    IniPEntry entry{};
    entry.ulType = kIniPNumber;
    entry.lpszKey = TXT("Emulation");
    entry.ulDefault = kDefaultEmulation;
    entry.ulResult = kDefaultEmulation;
    RunLookup(kIniPSelectNumber, &entry);
    return entry.ulResult;
}

uint8_t GetPclRows() {
    IniPEntry entry{};
    entry.ulType = kIniPNumber;
    entry.lpszKey = TXT("PclRows");
    entry.ulDefault = 0;
    entry.ulResult = 0;
    RunLookup(kIniPSelectNumber, &entry);
    return entry.ulResult == 1 ? 1 : 0;
}

uint16_t GetOverlayCreateSTR(TCHAR* buf) {
    return TextLookup(TXT("OVERLAYCREATE_STR"), TXT("Create Overlay"), buf);
}

uint16_t GetOverlayCreateSTR1(TCHAR* buf) {
    return TextLookup(TXT("OVERLAYCREATE_STR1"),
                      TXT("Do you want to create the following overlay ?"), buf);
}

uint16_t GetOverlayLoadSTR(TCHAR* buf) {
    return TextLookup(TXT("OVERLAYLOAD_STR"), TXT("Download New Page Overlay"), buf);
}
