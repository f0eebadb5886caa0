// PJL job header and tailer, written through the output channel.
#pragma once

#include "core/page.h"

void WritePJLHeaderData(PAGE* pPage);       // emulation codes 0, 1, 2, 3, 5
void WritePCLXLPJLHeaderData(PAGE* pPage);  // emulation code 4
void WritePJLTailerData(PAGE* pPage);
