// PJL job header and tailer, written through the output channel.
#pragma once

void WritePJLHeaderData();       // emulation codes 0, 1, 2, 3, 5
void WritePCLXLPJLHeaderData();  // emulation code 4
void WritePJLTailerData();
