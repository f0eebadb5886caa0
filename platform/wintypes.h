// Minimal Windows-style types used by the renderer and the platform layer.
// Our own definitions, kept small: only what the renderer's calls need.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(PELK4_PLATFORM_BUILD) || defined(PELK4_PLATFORM_TESTCTL)
#define PK_API __attribute__((visibility("default")))
#else
#define PK_API
#endif

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using SIZE_T = size_t;
using LPVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;
using HGLOBAL = HANDLE;
using HMODULE = HANDLE;
using HINSTANCE = HANDLE;
using HWND = HANDLE;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using FARPROC = void (*)();
using WCHAR = char16_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define MAX_PATH 260
