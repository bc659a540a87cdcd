// The typed-byte ring and the IME state of the main window; see charinput.h. IME and window calls
// go through g_InputPlatform.
#include "input/charinput.h"

#include "base/clock.h"
#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "base/window_rules.h"
#include "font/string_draw.h"
#include "input/input_platform.h"

// Shared by the ring, the IME handlers and the key-input editor. InitCharBuffer zeroes it whole,
// so every field starts at zero except the few it sets afterwards.
CharInputState g_CharInputState;

namespace {

// Upper bound, in microseconds, on how long OnImeNotify pumps messages after an open-status change
// before it reads the status back.
constexpr uint64_t kOpenStatusSettleMicro = 2000;

// Wraps at kCharRingSize, so 1024 steps to 0. One slot always stays free: ReadIndex == WriteIndex
// means empty, which is why a 1025-byte ring holds 1024 bytes.
int NextRingIndex(int index) { return index + 1 == kCharRingSize ? 0 : index + 1; }

// Reads one composition string of the context into buffer (size bytes, kept NUL-terminated);
// returns the bytes read.
int ReadCompositionString(void* context, uint32_t index, char* buffer, int size) {
    // The whole buffer is zeroed and the platform is given size - 1 bytes, so the last byte stays
    // NUL whatever it writes.
    MemFill(buffer, 0, static_cast<size_t>(size));
    const long read = g_InputPlatform.ImeGetCompositionString(context, index, buffer, static_cast<uint32_t>(size - 1));
    if (read <= 0) return 0;
    const int length = read < size - 1 ? static_cast<int>(read) : size - 1;
    // A string cut by the buffer ends before the character it would split.
    int whole = 0;
    // Walks whole characters up to length. With length 5 and bytes lead, trail, lead, trail, lead:
    // whole goes 0, 2, 4; the last lead would need bytes 4..5, so the loop stops at 4 and the
    // stray lead byte is zeroed below.
    while (whole < length) {
        const int n = IsTextLeadByte(static_cast<uint8_t>(buffer[whole])) ? 2 : 1;
        if (whole + n > length) break;
        whole += n;
    }
    MemFill(buffer + whole, 0, static_cast<size_t>(length - whole));
    return whole;
}

// changes is the flag set of a composition message. The result string and the open composition
// share s.Composition, so the order of the steps below matters.
void OnComposition(intptr_t changes) {
    CharInputState& s = g_CharInputState;
    const InputPlatform& p = g_InputPlatform;
    void* window = p.MainWindow();
    void* context = p.ImeGetContext(window);
    if (context == nullptr) return;
    const uint32_t flags = static_cast<uint32_t>(changes);
    if (flags & kGcsCompStr) ReadCompositionString(context, kGcsCompStr, s.Composition, kCompositionSize);
    if (flags & kGcsResultStr) {
        // The committed text goes into the ring one whole character at a time. The first character
        // that does not fit ends the loop, and it and everything after it are not pushed.
        const int length = ReadCompositionString(context, kGcsResultStr, s.Composition, kCompositionSize);
        for (int i = 0; i < length;) {
            const int n = IsTextLeadByte(static_cast<uint8_t>(s.Composition[i])) ? 2 : 1;
            if (PushInputCharacter(s.Composition + i, n) != 0) break;
            i += n;
        }
        // Reading it again leaves s.Composition holding the composition still open rather than the
        // result just pushed.
        ReadCompositionString(context, kGcsCompStr, s.Composition, kCompositionSize);
    }
    if (flags & kGcsCursorPos) {
        // Queried with no buffer; the value is taken as a byte offset into s.Composition and
        // turned into a character count. A negative or zero value gives cursor 0.
        const long cursor = p.ImeGetCompositionString(context, kGcsCursorPos, nullptr, 0);
        s.CompositionCursor = CountCharsInBytes(s.Composition, cursor > 0 ? static_cast<int>(cursor) : 0);
    }
    if (flags & kGcsCompClause) {
        MemFill(s.Clauses, 0, sizeof s.Clauses);
        const long read = p.ImeGetCompositionString(context, kGcsCompClause, s.Clauses, sizeof s.Clauses);
        const long bytes = read < 0 ? 0 : (read > kClauseSize ? kClauseSize : read);
        // Entries are 4 bytes each, so 12 bytes read give a ClauseCount of 3. The read is clamped
        // to the Clauses array first.
        s.ClauseCount = static_cast<int>(bytes / 4);
    }
    p.ImeReleaseContext(window, context);
}

// Two-call pattern: the first call asks only for the size with no buffer, the second fills a block
// of that size. A zero size logs and keeps any list already held.
void ReadCandidateList(void* window) {
    CharInputState& s = g_CharInputState;
    const InputPlatform& p = g_InputPlatform;
    void* context = p.ImeGetContext(window);
    const uint32_t size = p.ImeGetCandidateList(context, 0, nullptr, 0);
    if (size == 0) {
        p.ImeReleaseContext(window, context);
        AddLogTextF("漢字変換候補のデータサイズが０でした  DefHWND:%x IMC:%x\n",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)),
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(context)));
        return;
    }
    // The old list is freed before the new allocation, so at most one block is held at a time.
    ReleaseImeCandidateList();
    // A size beyond the allocator's int range cannot be allocated either.
    const int allocSize = size > 0x7FFFFFFFu ? 0 : static_cast<int>(size);
    s.CandidateList = allocSize > 0 ? LibraryAlloc(allocSize) : nullptr;
    if (s.CandidateList == nullptr) {
        p.ImeReleaseContext(window, context);
        char text[160];
        FormatString(text, "漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                     static_cast<int>(size));
        p.FatalExit(text);
        return;
    }
    // On a failed fill the block is freed at once and the size goes back to 0, so CandidateList
    // and CandidateListSize always agree.
    s.CandidateListSize = size;
    if (p.ImeGetCandidateList(context, 0, s.CandidateList, size) == 0) {
        ReleaseImeCandidateList();
        AddLogTextF("漢字変換候補の取得に失敗しました  BufSize:%d\n", static_cast<int>(size));
    }
    p.ImeReleaseContext(window, context);
}

intptr_t OnImeNotify(void* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    // Re-entry guard: the pump below can dispatch another open-status notification to this
    // procedure, which then returns 0 without starting a second wait.
    static int s_settlingOpenStatus = 0;
    CharInputState& s = g_CharInputState;
    const InputPlatform& p = g_InputPlatform;
    switch (wParam) {
    case kImnOpenCandidate:
    case kImnChangeCandidate:
    case kImnSetCandidatePos:
        ReadCandidateList(window);
        return 0;
    case kImnCloseCandidate:
        ReleaseImeCandidateList();
        return 0;
    case kImnSetOpenStatus:
        if (s_settlingOpenStatus == 0) {
            s_settlingOpenStatus = 1;
            // The default procedure runs first so the IME applies the switch before the wait
            // below.
            p.DefaultWindowProc(window, message, wParam, lParam);
            // Let the IME's own messages about the switch arrive before its status is read.
            const uint64_t start = p.MicroCount();
            // Runs until PumpMessages reports non-zero or 2000 microseconds pass; the unsigned
            // subtraction stays correct if the counter wraps.
            while (p.PumpMessages() == 0 && p.MicroCount() - start < kOpenStatusSettleMicro) {
            }
            void* mainWindow = p.MainWindow();
            void* context = p.ImeGetContext(mainWindow);
            // With no context the IME is recorded as closed.
            s.ImeOpen = context ? p.ImeGetOpenStatus(context) : 0;
            if (context) p.ImeReleaseContext(mainWindow, context);
            s_settlingOpenStatus = 0;
        }
        return 0;
    default:
        return p.DefaultWindowProc(window, message, wParam, lParam);
    }
}

}  // namespace

// Can be called with no list held. It leaves the pointer null and the size 0, so a second call
// does nothing.
void ReleaseImeCandidateList() {
    CharInputState& s = g_CharInputState;
    if (s.CandidateList) TrackedFree(s.CandidateList);
    s.CandidateList = nullptr;
    s.CandidateListSize = 0;
}

// The answer depends on the platform's current character set, so the same byte can be a lead byte
// under one set and not another.
int IsTextLeadByte(uint8_t byte) { return IsDoubleByteLead(byte, g_InputPlatform.CharSet()); }

int InitCharBuffer() {
    CharInputState& s = g_CharInputState;
    AddLogText("文字コードバッファの初期化を行います... ");
    // Must come before the MemFill below, which would null the pointer and lose the tracked block.
    ReleaseImeCandidateList();
    MemFill(&s, 0, sizeof s);
    s.CaretBlinkInterval = kCaretBlinkMs;
    s.CaretVisible = 1;
    // -1 marks no active key input; the zeroed ring indices mean the ring is empty.
    s.ActiveKeyInput = -1;
    AddLogText("完了しました\n");
    return 0;
}

int IsInputCharBufferFull() {
    const CharInputState& s = g_CharInputState;
    return NextRingIndex(s.WriteIndex) == s.ReadIndex ? 1 : 0;
}

int CharBufferRoom() {
    const CharInputState& s = g_CharInputState;
    // Adding kCharRingSize keeps the difference non-negative. With WriteIndex 3 and ReadIndex
    // 1020: (3 - 1020 + 1025) % 1025 = 8 used, so room is 1025 - 1 - 8 = 1016.
    const int used = (s.WriteIndex - s.ReadIndex + kCharRingSize) % kCharRingSize;
    return kCharRingSize - 1 - used;
}

// The byte is dropped and -1 returned when the ring is full.
int PushInputChar(int byte) {
    CharInputState& s = g_CharInputState;
    if (IsInputCharBufferFull()) return -1;
    s.Ring[s.WriteIndex] = static_cast<uint8_t>(byte);
    s.WriteIndex = NextRingIndex(s.WriteIndex);
    return 0;
}

int PushInputCharacter(const char* c, int n) {
    // Room is checked for all n bytes up front, so the PushInputChar calls in the loop cannot fail
    // part-way.
    if (CharBufferRoom() < n) return -1;
    for (int i = 0; i < n; ++i) PushInputChar(static_cast<uint8_t>(c[i]));
    return 0;
}

int PushTypedChar(int byte) {
    CharInputState& s = g_CharInputState;
    const int trail = s.TypedTrail;
    // Cleared on every call, so the refusal or trail state lasts for exactly one following byte.
    s.TypedTrail = 0;
    if (trail == 2) return -1;
    // A byte that completes a pushed lead byte (trail 1) skips the lead test and goes straight in.
    // Edit control codes are never taken as lead bytes. Example: room 1 and a lead byte arrive:
    // TypedTrail becomes 2 and -1 is returned; the next byte is then refused too.
    if (trail == 0 && !IsEditControlCode(byte) && IsTextLeadByte(static_cast<uint8_t>(byte))) {
        if (CharBufferRoom() < 2) {
            s.TypedTrail = 2;
            return -1;
        }
        s.TypedTrail = 1;
    }
    return PushInputChar(byte);
}

// out must hold two bytes; both are zeroed first, so out[1] is 0 for a one-byte character.
int GetInputChar(char* out, int consume) {
    CharInputState& s = g_CharInputState;
    out[0] = 0;
    out[1] = 0;
    if (s.ReadIndex == s.WriteIndex) return 0;
    const uint8_t first = s.Ring[s.ReadIndex];
    int next = NextRingIndex(s.ReadIndex);
    int count = 1;
    if (!IsEditControlCode(first) && IsTextLeadByte(first)) {
        // The second byte has not arrived yet: the lead byte waits in the ring.
        if (next == s.WriteIndex) return 0;
        out[1] = static_cast<char>(s.Ring[next]);
        next = NextRingIndex(next);
        count = 2;
    }
    out[0] = static_cast<char>(first);
    // With consume 0 the indices stay put, so a later call returns the same character.
    if (consume) s.ReadIndex = next;
    return count;
}

intptr_t ImeWindowProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    CharInputState& s = g_CharInputState;
    // Each IME message, handled or not, restarts the blink, so the caret shows while the user
    // composes.
    RestartCaretBlink();
    switch (message) {
    case kWmImeStartComposition:
        s.CompositionCursor = 0;
        s.Composing = 1;
        return 0;
    case kWmImeEndComposition:
        s.Composition[0] = '\0';
        s.Composing = 0;
        return 0;
    case kWmImeComposition:
        OnComposition(lParam);
        return 0;
    case kWmImeSetContext:
        // lParam 0: the IME shows no window of its own.
        return g_InputPlatform.DefaultWindowProc(window, message, wParam, 0);
    case kWmImeNotify:
        return OnImeNotify(window, message, wParam, lParam);
    default:
        // Unknown messages get 0 and never reach the default procedure.
        return 0;
    }
}

int SetImeEnable(int flag) {
    CharInputState& s = g_CharInputState;
    // Compared by exact value, so a flag of 2 after 1 still counts as a change.
    if (flag == s.ImeEnabled) return 0;
    g_InputPlatform.EnableIme(g_InputPlatform.MainWindow(), flag);
    s.ImeEnabled = flag;
    // Disabling drops any candidate list and composition, so no stale IME text is kept or drawn.
    if (flag == 0) {
        ReleaseImeCandidateList();
        s.Composition[0] = '\0';
        s.Composing = 0;
    }
    return 0;
}

int SetImeOpenStatus(int flag) {
    const InputPlatform& p = g_InputPlatform;
    void* window = p.MainWindow();
    void* context = p.ImeGetContext(window);
    if (context == nullptr) return 0;
    // Any flag other than 1 closes the IME. Returns 0 even when there is no context.
    p.ImeSetOpenStatus(context, flag == 1 ? 1 : 0);
    p.ImeReleaseContext(window, context);
    return 0;
}

// Counts characters in the first byteCount bytes, stopping early at a NUL. A lead byte counts as
// two bytes unless a NUL follows it. A character cut by byteCount still counts: with "A" then a
// lead and a trail byte and byteCount 2, the result is 2.
int CountCharsInBytes(const char* text, int byteCount) {
    int count = 0;
    int i = 0;
    while (i < byteCount && text[i] != '\0') {
        ++count;
        i += IsTextLeadByte(static_cast<uint8_t>(text[i])) && text[i + 1] != '\0' ? 2 : 1;
    }
    return count;
}

// These bytes are never taken as lead bytes by the ring functions, so a control key cannot join
// with the byte after it.
int IsEditControlCode(int byte) { return IsKeyDownControlCode(byte); }

void RestartCaretBlink() {
    g_CharInputState.CaretBlinkStart = TimingMilliCount();
    g_CharInputState.CaretVisible = 1;
}

void ArmImeReopen() {
    CharInputState& s = g_CharInputState;
    // Arms only when the IME is both enabled and open; step 1 runs every stage of
    // ReopenImeComposition.
    if (s.ImeEnabled && s.ImeOpen) s.ImeReopenStep = 1;
}

void ReopenImeComposition() {
    CharInputState& s = g_CharInputState;
    const InputPlatform& p = g_InputPlatform;
    // Steps outside 1..4 mean no reopen is due. One call runs every stage from the current step on
    // and then clears the step to 0.
    if (s.ImeReopenStep < 1 || s.ImeReopenStep > 4) return;
    void* window = p.MainWindow();
    // Only step 1 saves and cancels the composition; from a later step SavedComposition keeps what
    // an earlier call stored.
    if (s.ImeReopenStep == 1) {
        void* context = p.ImeGetContext(window);
        s.Composition[0] = '\0';
        s.SavedComposition[0] = '\0';
        if (context) {
            ReadCompositionString(context, kGcsCompStr, s.SavedComposition, kCompositionSize);
            p.ImeNotify(context, kNiCompositionStr, kCpsCancel, 0);
            p.ImeReleaseContext(window, context);
        }
    }
    // Closing and then opening again makes the IME take up the composition set below afresh.
    if (s.ImeReopenStep <= 2) SetImeOpenStatus(0);
    if (s.ImeReopenStep <= 3) SetImeOpenStatus(1);
    void* context = p.ImeGetContext(window);
    if (context) {
        p.ImeSetOpenStatus(context, 1);
        p.ImeSetCompositionString(context, kScsSetStr, s.SavedComposition,
                                  static_cast<uint32_t>(StrLength(s.SavedComposition)));
        p.ImeReleaseContext(window, context);
    }
    s.ImeReopenStep = 0;
}

// length is in bytes and goes to the platform as it is. Nothing happens when the window has no IME
// context.
void ReplaceImeComposition(const char* text, int length) {
    const InputPlatform& p = g_InputPlatform;
    void* window = p.MainWindow();
    void* context = p.ImeGetContext(window);
    if (context == nullptr) return;
    p.ImeNotify(context, kNiCompositionStr, kCpsCancel, 0);
    p.ImeSetCompositionString(context, kScsSetStr, text, static_cast<uint32_t>(length));
    p.ImeReleaseContext(window, context);
}
