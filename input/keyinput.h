// The key-input editor: line editors for typed text (handles of kind 10, 256 records in
// g_CharInputState) with a cursor, a selection, a length limit and clipboard copy, cut and paste.
// ProcessKeyInput applies the characters of the text-input ring to the active key input; the pump
// runs it on every call, the window's shut-down releases every key input.
#pragma once

#include "base/handle.h"
#include "input/charinput.h"

int ProcessKeyInput();
int ReleaseKeyInput(HandleValue handle);
int ReleaseAllKeyInputs();
int DeleteKeyInputSelection(KeyInputData* keyInput);
int CountCommonChars(const char* a, const char* b);

// A new key input holding at most maxLength bytes (0 or more); -1 when every record is in use or
// the length cannot be held.
HandleValue MakeKeyInput(int maxLength, int escapeAllowed, int singleByteOnly, int digitsOnly);
// Makes handle the key input that typing goes to (-1 for none); -1 for an invalid handle.
int SetActiveKeyInput(HandleValue handle);
// The record of a valid key-input handle, else null.
KeyInputData* GetKeyInputRecord(HandleValue handle);
