// The module-wide pointer to the current job's frame context.
#include "pipeline/frame.h"

FRAME* lpFrame = nullptr;
