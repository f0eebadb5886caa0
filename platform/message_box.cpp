// Message boxes without a desktop: the box is written to standard error and
// answered at once. The answer is the next one a test queued; else the one
// PELK4_DIALOG names, when the box has that button; else the box is taken as
// dismissed, as Esc would: Cancel when it has that button (nobody agreed to
// what it asks, such as creating a file), else its first button.
#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "platform/internal.h"

namespace {

struct Button {
    const char* name;
    int id;
};
constexpr Button kButtons[] = {
    {"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
    {"ignore", IDIGNORE}, {"yes", IDYES},     {"no", IDNO},
};

// Buttons of each button set (the low four bits of the type), first one
// first; 0 ends a list.
constexpr int kButtonSets[][4] = {
    {IDOK, 0},                        // MB_OK
    {IDOK, IDCANCEL, 0},              // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE, 0},  // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL, 0},       // MB_YESNOCANCEL
    {IDYES, IDNO, 0},                 // MB_YESNO
    {IDRETRY, IDCANCEL, 0},           // MB_RETRYCANCEL
};

const char* NameOf(int id) {
    for (const Button& b : kButtons)
        if (b.id == id) return b.name;
    return "?";
}

int Answer(const int* buttons) {
    if (int queued = PkTakeQueuedAnswer(); queued != 0) return queued;
    if (const char* wanted = getenv("PELK4_DIALOG")) {
        for (const Button& b : kButtons) {
            if (strcasecmp(wanted, b.name) != 0) continue;
            for (int i = 0; buttons[i] != 0; ++i)
                if (buttons[i] == b.id) return b.id;
        }
    }
    for (int i = 0; buttons[i] != 0; ++i)
        if (buttons[i] == IDCANCEL) return IDCANCEL;
    return buttons[0];
}

int ShowBox(const std::string& text, const std::string& caption, UINT type) {
    UINT set = type & 0xF;
    if (set >= sizeof kButtonSets / sizeof kButtonSets[0]) return PkFailWith(ERROR_INVALID_PARAMETER, 0);
    int answer = Answer(kButtonSets[set]);
    fprintf(stderr, "[%s] %s\n  -> %s\n", caption.c_str(), text.c_str(), NameOf(answer));
    PkCaptureBox(PkTestBox{caption, text, type, answer});
    return answer;
}

}  // namespace

int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
    // A box without caption is titled "Error", as Windows does.
    return ShowBox(text != nullptr ? text : "", caption != nullptr ? caption : "Error", type);
}

int MessageBoxW(HWND, const char16_t* text, const char16_t* caption, UINT type) {
    return ShowBox(PkUtf8(text), caption != nullptr ? PkUtf8(caption) : "Error", type);
}
