// Allocation of frame contexts and the registry of live ones. A handle that
// a caller passes back is used only while it names a live frame: after an
// aborted start of page or the end of document the frame is gone, and every
// later operation on its handle finds no frame.
#pragma once

#include "core/frame.h"

// A new zero-filled frame, registered and made current (lpFrame); NULL when
// it cannot be allocated.
FRAME* AllocateFrame();
// Frees the frame's PINFO copy and the frame itself, unregisters it and
// clears lpFrame if it was current.
void FreeFrame(FRAME* f);
// Makes h the current frame when it is live; otherwise lpFrame becomes NULL.
// Returns lpFrame.
FRAME* BindFrame(FRAME* h);
bool FrameIsLive(const FRAME* h);
