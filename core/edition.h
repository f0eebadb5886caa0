// The edition being compiled. Every source of the system is built twice:
// PELK4_SPOOLER = 1 gives the spooler edition (wide char16_t texts, the
// 3356-byte PINFO), PELK4_SPOOLER = 0 the frame-buffer edition (8-bit texts,
// the 1276-byte PINFO).
#pragma once

#include <cstddef>

#include "core/pinfo.h"

#ifndef PELK4_SPOOLER
#error "PELK4_SPOOLER must be defined to 1 (spooler edition) or 0 (frame-buffer edition)"
#endif

#if PELK4_SPOOLER
using TCHAR = char16_t;
using PINFO = PINFO_W;
inline constexpr size_t kPInfoSize = kPInfoWideSize;
inline constexpr size_t kPInfoNameChars = kPInfoWideNameChars;  // printer and port name fields
#else
using TCHAR = char;
using PINFO = PINFO_A;
inline constexpr size_t kPInfoSize = kPInfoAnsiSize;
inline constexpr size_t kPInfoNameChars = kPInfoAnsiNameChars;
#endif

// A text literal in the edition's character type: TXT("abc").
#if PELK4_SPOOLER
#define TXT(s) u##s
#else
#define TXT(s) s
#endif
