// Marks the functions an edition's shared library exports: C linkage and
// default visibility (everything else of the library is hidden).
#pragma once

#define PELK4_EXPORT extern "C" __attribute__((visibility("default")))
