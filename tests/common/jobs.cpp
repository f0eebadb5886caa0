/*
 * Fills print information blocks with test defaults and opens a recording printer under the same
 * printer and port names. The printer is registered before it is opened.
 */
#include "tests/common/jobs.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/testctl.h"
#include "support/text.h"

void SetPInfoText(TCHAR* field, size_t capacity, const std::string& utf8) {
#if PELK4_SPOOLER
    std::u16string text = TextFromUtf8(utf8);
    TextCopy(field, capacity, text.c_str());
#else
    TextCopy(field, capacity, utf8.c_str());
#endif
}

// Fields not set below stay zero, the paper code among them.
PINFO MakePInfo(uint32_t flags) {
    PINFO p;
    std::memset(&p, 0, sizeof(p));
    p.ulResolution = 600;
    p.ulCopies = 1;
    p.ulPagesPerSheet = 1;
    p.ulFlags = flags;
    SetPInfoText(PInfoPrinterName(p), kPInfoNameChars, "Test Printer");
    SetPInfoText(PInfoPortName(p), kPInfoNameChars, "FILE:");
    return p;
}

HANDLE OpenRecordingPrinter() {
    PkTestRegisterRecordingPrinter("Test Printer", "FILE:");
    HANDLE h = nullptr;
    OpenPrinterA("Test Printer", &h, nullptr);
    return h;
}
