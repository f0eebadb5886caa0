// The call the renderer makes into the driver's utility module: the export
// KVGE_IniP_Data reads one settings entry. This header is shared by the
// gateway (support/) and by the module itself (settings/), which is built once
// per character width, so the entry is a template over the text type.
#pragma once

#include <cstddef>
#include <cstdint>

// Entry types.
inline constexpr uintptr_t kIniPNumber = 0;
inline constexpr uintptr_t kIniPText = 1;
// Selectors (first argument of the export).
inline constexpr uint32_t kIniPSelectText = 0;
inline constexpr uint32_t kIniPSelectNumber = 2;
// Third argument: read the entry.
inline constexpr uint32_t kIniPRead = 1;
// Characters of a text entry's result buffer, NUL included.
inline constexpr size_t kIniPTextChars = 256;

inline constexpr char kIniPExport[] = "KVGE_IniP_Data";
inline constexpr char kIniPSection[] = "Driver Data";

// One entry, four machine words. A number entry holds its default and its
// result in the words themselves; a text entry points at its default text and
// at the caller's result buffer of kIniPTextChars characters.
template <typename C>
struct IniPEntryT {
    uintptr_t ulType;
    const C* lpszKey;
    union {
        uintptr_t ulDefault;
        const C* lpszDefault;
    };
    union {
        uintptr_t ulResult;
        C* lpszResult;
    };
};

template <typename C>
using IniPDataFn = uint32_t (*)(uint32_t ulSelector, const C* lpszSection, uint32_t ulMode,
                                IniPEntryT<C>* pEntry);
