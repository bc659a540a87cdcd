// The key-input editor; see keyinput.h. Works on the key-input records of g_CharInputState; the
// clipboard and the IME are reached through g_InputPlatform and the text-input layer.
#include "input/keyinput.h"

#include "base/memory.h"
#include "base/strutil.h"
#include "input/input.h"
#include "input/input_platform.h"
#include "input/input_tables.h"

namespace {

constexpr int kCodeCopy = 0x03;
constexpr int kCodeBackspace = 0x08;
constexpr int kCodeTab = 0x09;
constexpr int kCodeEnter = 0x0D;
constexpr int kCodeDelete = 0x10;
constexpr int kCodePaste = 0x16;
constexpr int kCodeCut = 0x18;
constexpr int kCodeEnd = 0x19;
constexpr int kCodeHome = 0x1A;
constexpr int kCodeEscape = 0x1B;
constexpr int kCodeRight = 0x1C;
constexpr int kCodeLeft = 0x1D;
constexpr int kCodeUp = 0x1E;
constexpr int kCodeDown = 0x1F;
constexpr int kNoCompositionLimit = 65536;
// The buffer holds the maximum plus its terminating NUL in an int-sized allocation.
constexpr int kKeyInputLengthLimit = 0x7FFFFF00;

bool IsLead(char c) { return IsTextLeadByte(static_cast<uint8_t>(c)) != 0; }
bool HasSelection(const KeyInputData& k) { return k.SelectAnchor != -1; }
// The editor runs inside the pump: Shift is read without waiting for the window to be active.
bool IsShiftHeld() { return IsKeyHeldInPump(DIK_CODE_LSHIFT) || IsKeyHeldInPump(DIK_CODE_RSHIFT); }

// Size of the character starting at byte i of the text: 2 for a whole double-byte character.
int CharSizeAt(const KeyInputData& k, int i) { return IsLead(k.Buffer[i]) && i + 1 < k.Length ? 2 : 1; }

// Start of the character that ends at byte end (above 0). Found by walking the text from its
// start: a second byte may lie in the lead-byte range, so looking back cannot tell.
int PreviousCharStart(const KeyInputData& k, int end) {
    int start = 0;
    for (int i = 0; i < end; i += CharSizeAt(k, i)) start = i;
    return start;
}

void RemoveBytes(KeyInputData& k, int at, int count) {
    MemMove(k.Buffer + at, k.Buffer + at + count, static_cast<size_t>(k.Length - at - count));
    k.Length -= count;
    k.Buffer[k.Length] = '\0';
    if (k.DrawStart > k.Length) k.DrawStart = k.Length;
}

void SelectionBounds(const KeyInputData& k, int* start, int* stop) {
    int a = k.SelectAnchor < 0 ? 0 : (k.SelectAnchor > k.Length ? k.Length : k.SelectAnchor);
    int b = k.SelectEnd < 0 ? 0 : (k.SelectEnd > k.Length ? k.Length : k.SelectEnd);
    *start = a < b ? a : b;
    *stop = a < b ? b : a;
}

void CopySelection(const KeyInputData& k) {
    int start = 0, stop = 0;
    SelectionBounds(k, &start, &stop);
    char* text = static_cast<char*>(LibraryAlloc(stop - start + 1));
    if (text == nullptr) return;
    MemCopy(text, k.Buffer + start, static_cast<size_t>(stop - start));
    text[stop - start] = '\0';
    g_InputPlatform.SetClipboardText(text);
    TrackedFree(text);
}

// Pushes the clipboard text into the ring, as far as whole characters fit. A paste code inside the
// text is left out: it would paste again as the loop reaches it, without end.
void PasteClipboard() {
    const InputPlatform& p = g_InputPlatform;
    const int size = p.GetClipboardText(nullptr, 0);
    if (size <= 1) return;
    char* text = static_cast<char*>(LibraryAlloc(size));
    if (text == nullptr) return;
    if (p.GetClipboardText(text, static_cast<size_t>(size)) == 0) {
        for (int i = 0; i < size && text[i] != '\0';) {
            const int length = IsLead(text[i]) ? 2 : 1;
            if (length == 2 && text[i + 1] == '\0') break;  // a lead byte cut off from its character
            if (!(length == 1 && text[i] == kCodePaste) && PushInputCharacter(text + i, length) != 0) break;
            i += length;
        }
    }
    TrackedFree(text);
}

// Home, End, Left and Right: the cursor goes to target; with Shift the selection runs from its
// anchor (the old cursor when there was none) to target, without Shift it is dropped.
void MoveCursor(KeyInputData& k, int target, bool shift) {
    if (shift) {
        if (k.SelectAnchor == -1) k.SelectAnchor = k.Cursor;
        k.SelectEnd = target;
    } else {
        k.SelectAnchor = -1;
        k.SelectEnd = -1;
    }
    k.Cursor = target;
}

void InsertChar(KeyInputData& k, const char* c, int n) {
    DeleteKeyInputSelection(&k);
    if (k.DigitsOnly) {
        if (n != 1) return;
        const bool digit = c[0] >= '0' && c[0] <= '9';
        const bool minus = c[0] == '-' && k.Cursor == 0;
        const bool point = c[0] == '.' && StrFindChar(k.Buffer, '.') == nullptr;
        if (!digit && !minus && !point) return;
    }
    if (k.SingleByteOnly && n == 2) return;
    // A character longer than the whole input can never fit: making room would empty the text and
    // still not be enough.
    if (n > k.MaxLength) return;
    while (k.Length + n > k.MaxLength) {
        const int last = PreviousCharStart(k, k.Length);
        const int size = k.Length - last;
        if (k.Cursor == k.Length) k.Cursor -= size;
        RemoveBytes(k, last, size);
        if (k.Cursor > k.Length) k.Cursor = k.Length;
    }
    MemMove(k.Buffer + k.Cursor + n, k.Buffer + k.Cursor, static_cast<size_t>(k.Length - k.Cursor + 1));
    MemCopy(k.Buffer + k.Cursor, c, static_cast<size_t>(n));
    k.Cursor += n;
    k.Length += n;
}

void ApplyChar(KeyInputData& k, const char* c, int n) {
    const int code = static_cast<uint8_t>(c[0]);
    switch (n == 1 ? code : -1) {
    case kCodeCopy:
        if (HasSelection(k)) CopySelection(k);
        break;
    case kCodeBackspace:
        if (HasSelection(k)) {
            DeleteKeyInputSelection(&k);
        } else if (k.Cursor > 0) {
            const int start = PreviousCharStart(k, k.Cursor);
            RemoveBytes(k, start, k.Cursor - start);
            k.Cursor = start;
        }
        break;
    case kCodeTab:
    case kCodeUp:
    case kCodeDown:
        break;
    case kCodeEnter:
        k.Done = 1;
        break;
    case kCodeDelete:
        if (!HasSelection(k)) {
            if (k.Cursor < k.Length) RemoveBytes(k, k.Cursor, CharSizeAt(k, k.Cursor));
        } else {
            if (IsShiftHeld()) CopySelection(k);
            DeleteKeyInputSelection(&k);
        }
        break;
    case kCodePaste:
        PasteClipboard();
        break;
    case kCodeCut:
        if (HasSelection(k)) {
            CopySelection(k);
            DeleteKeyInputSelection(&k);
        }
        break;
    case kCodeEnd:
        MoveCursor(k, k.Length, IsShiftHeld());
        break;
    case kCodeHome:
        MoveCursor(k, 0, IsShiftHeld());
        break;
    case kCodeEscape:
        if (k.EscapeAllowed) {
            k.Cancelled = 1;
            k.Done = 1;
        }
        break;
    case kCodeRight:
        if (k.Cursor < k.Length) MoveCursor(k, k.Cursor + CharSizeAt(k, k.Cursor), IsShiftHeld());
        break;
    case kCodeLeft:
        if (k.Cursor > 0) MoveCursor(k, PreviousCharStart(k, k.Cursor), IsShiftHeld());
        break;
    default:
        InsertChar(k, c, n);
        break;
    }
}

// Keeps the IME's composition within the room the key input has left, when asked to.
void LimitComposition(const KeyInputData& k) {
    const CharInputState& s = g_CharInputState;
    const int compositionLength = static_cast<int>(StrLength(s.Composition));
    int room = kNoCompositionLimit;
    bool limited = false;
    if (s.CompositionToRoomFlag && k.Length + compositionLength > k.MaxLength) {
        room = k.MaxLength - k.Length;
        limited = true;
    }
    if (s.CompositionMax > 0 && compositionLength > s.CompositionMax) {
        if (s.CompositionMax < room) room = s.CompositionMax;
        limited = true;
    }
    if (!limited) return;
    char cut[kCompositionSize];
    int length = 0;
    while (length < compositionLength) {
        const int size = IsLead(s.Composition[length]) && length + 1 < compositionLength ? 2 : 1;
        if (length + size > room) break;
        length += size;
    }
    MemCopy(cut, s.Composition, static_cast<size_t>(length));
    cut[length] = '\0';
    ReplaceImeComposition(cut, length);
}

}  // namespace

KeyInputData* GetKeyInputRecord(HandleValue handle) {
    const int slot = HandleSlotIfValid(handle, HANDLE_KIND_KEYINPUT, kKeyInputMax);
    if (slot < 0) return nullptr;
    KeyInputData& k = g_CharInputState.KeyInputs[slot];
    if (!k.InUse || k.Check != HandleCheck(handle)) return nullptr;
    return &k;
}

HandleValue MakeKeyInput(int maxLength, int escapeAllowed, int singleByteOnly, int digitsOnly) {
    CharInputState& s = g_CharInputState;
    if (maxLength < 0 || maxLength > kKeyInputLengthLimit) return -1;
    for (int slot = 0; slot < kKeyInputMax; ++slot) {
        KeyInputData& k = s.KeyInputs[slot];
        if (k.InUse) continue;
        char* buffer = static_cast<char*>(LibraryCalloc(maxLength + 1));
        if (buffer == nullptr) return -1;
        MemFill(&k, 0, sizeof k);
        s.KeyInputCheckCounter = NextHandleCheck(s.KeyInputCheckCounter);
        k.InUse = 1;
        k.Check = s.KeyInputCheckCounter;
        k.MaxLength = maxLength;
        k.SelectAnchor = -1;
        k.SelectEnd = -1;
        k.Buffer = buffer;
        k.EscapeAllowed = escapeAllowed;
        k.SingleByteOnly = singleByteOnly;
        k.DigitsOnly = digitsOnly;
        return MakeHandle(HANDLE_KIND_KEYINPUT, slot, k.Check);
    }
    return -1;
}

int SetActiveKeyInput(HandleValue handle) {
    if (handle != -1 && GetKeyInputRecord(handle) == nullptr) return -1;
    g_CharInputState.ActiveKeyInput = handle;
    return 0;
}

int ProcessKeyInput() {
    CharInputState& s = g_CharInputState;
    ReopenImeComposition();
    if (s.ActiveKeyInput == -1) return 0;
    KeyInputData* k = GetKeyInputRecord(s.ActiveKeyInput);
    if (k == nullptr) return -1;
    if (k->Done) return 0;
    LimitComposition(*k);
    // Shift is read through the pump, whose messages may release the key input meanwhile.
    while (k->InUse && !k->Done) {
        char c[2];
        const int n = GetInputChar(c, 1);
        if (n == 0) break;
        RestartCaretBlink();
        ApplyChar(*k, c, n);
    }
    return 0;
}

int DeleteKeyInputSelection(KeyInputData* keyInput) {
    KeyInputData& k = *keyInput;
    if (!HasSelection(k)) return 0;
    int start = 0, stop = 0;
    SelectionBounds(k, &start, &stop);
    k.Cursor = start;
    RemoveBytes(k, start, stop - start);
    k.SelectAnchor = -1;
    k.SelectEnd = -1;
    return 0;
}

int ReleaseKeyInput(HandleValue handle) {
    CharInputState& s = g_CharInputState;
    KeyInputData* k = GetKeyInputRecord(handle);
    if (k == nullptr) return -1;
    TrackedFree(k->Buffer);
    MemFill(k, 0, sizeof *k);
    if (s.ActiveKeyInput == handle) s.ActiveKeyInput = -1;
    for (const KeyInputData& other : s.KeyInputs) {
        if (other.InUse) return 0;
    }
    SetImeEnable(0);
    return 0;
}

int ReleaseAllKeyInputs() {
    CharInputState& s = g_CharInputState;
    for (int slot = 0; slot < kKeyInputMax; ++slot) {
        const KeyInputData& k = s.KeyInputs[slot];
        if (k.InUse) ReleaseKeyInput(MakeHandle(HANDLE_KIND_KEYINPUT, slot, k.Check));
    }
    ReleaseImeCandidateList();
    s.ActiveKeyInput = -1;
    return 0;
}

int CountCommonChars(const char* a, const char* b) {
    int count = 0;
    int i = 0;
    while (a[i] != '\0' && b[i] != '\0') {
        if (IsLead(a[i])) {
            if (a[i + 1] == '\0' || a[i] != b[i] || a[i + 1] != b[i + 1]) break;
            i += 2;
        } else {
            if (a[i] != b[i]) break;
            ++i;
        }
        ++count;
    }
    return count;
}
