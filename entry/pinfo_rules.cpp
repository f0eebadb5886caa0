// Field rules of the print information block.
#include "entry/pinfo_rules.h"

#include "features/overlay.h"
#include "support/text.h"

bool RewriteOverlayMode(PINFO* p) {
    // The name field may lack its NUL: test the bounded, terminated copy
    // that the frame keeps (and later opens), not a longer one.
    TCHAR name[512];
    TextCopy(name, 512, PInfoOverlayName(*p));
    if (name[0] == 0) {
        p->ulOverlayMode = 0;
        return true;
    }
    const uint16_t exists = kvg_FileExists(name);
    if (exists != 0)
        p->ulOverlayMode = 2;
    else
        p->ulOverlayMode = p->ulOverlayMode != 0 ? 1 : 0;
    return exists != kFileUnknown;
}
