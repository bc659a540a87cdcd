// Text input: the ring of typed bytes that the window procedure and the IME fill and the key-input
// editor reads (a double-byte Shift-JIS character is handed out only whole), and the IME state of
// the main window (composition, cursor, clauses, candidate list, open status). Owns
// g_CharInputState, which also holds the key-input records of keyinput.cpp. Called by start-up
// (InitCharBuffer), the window procedure (WM_CHAR, WM_KEYDOWN, IME messages, activation) and the
// key-input editor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/handle.h"

constexpr int kCharRingSize = 1025;  // holds at most 1024 bytes
constexpr int kCompositionSize = 1024;
constexpr int kClauseSize = 1024;
constexpr int kKeyInputMax = 256;
constexpr uint32_t kCaretBlinkMs = 500;

struct KeyInputData {
    int InUse;
    int Check;
    int Done;       // Enter, or an allowed Escape
    int Cancelled;  // an allowed Escape
    int Length;     // bytes
    int MaxLength;  // bytes; the buffer holds MaxLength + 1
    int SelectAnchor, SelectEnd;  // byte positions; both -1 without a selection
    int DrawStart;
    int Cursor;
    char* Buffer;
    int EscapeAllowed;
    int SingleByteOnly;
    int DigitsOnly;
};

struct CharInputState {
    uint8_t Ring[kCharRingSize];
    int ReadIndex, WriteIndex;
    int Composing;
    int CompositionCursor;  // in characters
    char Composition[kCompositionSize];
    char SavedComposition[kCompositionSize];
    void* CandidateList;  // tracked block with the IME's candidate list
    uint32_t CandidateListSize;
    int ImeEnabled;
    int ImeOpen;
    int CompositionToRoomFlag;  // limit the composition to the room left in the key input
    int CompositionMax;         // bytes, 0 for none
    int ImeReopenStep;          // 1..4 while a reopen is due
    uint8_t Clauses[kClauseSize];
    int ClauseCount;
    uint32_t CaretBlinkStart;
    uint32_t CaretBlinkInterval;
    int CaretVisible;
    HandleValue ActiveKeyInput;  // -1 for none
    KeyInputData KeyInputs[kKeyInputMax];
    int KeyInputCheckCounter;
    int TypedTrail;  // the next typed byte completes a lead byte: 1 pushed, 2 refused; else 0
};
extern CharInputState g_CharInputState;

int InitCharBuffer();
int PushInputChar(int byte);
// Pushes the n bytes (1 or 2) of one character whole; -1, and nothing pushed, when they do not all
// fit: a lead byte alone in the ring would take the next key typed as its second byte.
int PushInputCharacter(const char* c, int n);
// One byte of a typed character message. A lead byte goes in only with room for its second byte,
// which follows in the next message and is dropped with it when the lead byte was refused: a lead
// byte alone in the ring would take the next key typed as its second byte.
int PushTypedChar(int byte);
int IsInputCharBufferFull();
// Free bytes in the ring.
int CharBufferRoom();
// Delivers one character into out[0..1]: 0 (nothing, or a lead byte whose second byte has not
// arrived), 1 or 2. consume 0 leaves it in the ring.
int GetInputChar(char* out, int consume);
intptr_t ImeWindowProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
int SetImeEnable(int flag);
int SetImeOpenStatus(int flag);
int CountCharsInBytes(const char* text, int byteCount);
int IsEditControlCode(int byte);
void RestartCaretBlink();
// The window became active: a key input being typed with the IME open gets its composition back.
void ArmImeReopen();
// The key-input editor's IME steps: a due reopen (read and cancel the composition, close and open
// the IME, give the composition back), and replacing the composition with a shorter text.
void ReopenImeComposition();
void ReplaceImeComposition(const char* text, int length);
// Frees the IME's candidate list when one is held.
void ReleaseImeCandidateList();
// The lead-byte test of the text code under the window's character set.
int IsTextLeadByte(uint8_t byte);
