// Until the settings gateway lands: the default emulation code.
#include "support/settings.h"

__attribute__((weak)) uint8_t GetEmulation() { return 1; }
