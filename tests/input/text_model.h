// A model of typed text, written apart from the library, and a checker that runs random steps on
// both: the text-input ring is a queue of whole characters, the key input a vector of whole
// characters with a cursor and a selection counted in characters. After every step the ring's
// bytes, the key input's text, cursor, selection and state and the clipboard must equal the model's.
// The random choices come from a TextChoices source: a seeded generator in the tests, the fuzzer's
// input in fuzz/input_fuzz.cpp.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/handle.h"
#include "input_fakes.h"

// A source of choices: a number in low..high (both included).
using TextChoices = std::function<int(int low, int high)>;

class TextEditCheck {
public:
    // Installs the fake platform with a fresh text-input state and the input system started.
    TextEditCheck();
    ~TextEditCheck();
    TextEditCheck(const TextEditCheck&) = delete;
    TextEditCheck& operator=(const TextEditCheck&) = delete;

    // One random step and the comparison after it: false on the first difference (see Failure).
    bool Step(TextChoices& choices);
    const std::string& Failure() const { return failure_; }

private:
    struct Editor {
        std::vector<std::string> Chars;
        int Cursor = 0;
        int Anchor = -1, End = -1;  // character indices; -1 without a selection
        int MaxLength = 0;
        bool EscapeAllowed = false, SingleByteOnly = false, DigitsOnly = false;
        bool Done = false, Cancelled = false;
    };

    std::string RandomChar(TextChoices& choices);
    std::string RandomText(TextChoices& choices, int bytes);
    void NewKeyInput(TextChoices& choices);
    void Type(const std::string& c);
    void ImeResult(const std::vector<std::string>& chars);
    void ReadOne(int consume);
    void Pump();
    void ApplyToModel(const std::string& c);
    void InsertIntoModel(const std::string& c);
    void MoveModelCursor(int target);
    void DeleteModelSelection();
    void CopyModelSelection();
    void Paste();
    void RingPush(const std::string& c);
    std::string RingPop();
    int ByteOffset(int index) const;
    bool Compare(const char* step);

    FakeInput fake_;
    HandleValue handle_ = -1;
    Editor model_;
    std::deque<std::string> ring_;
    int ringBytes_ = 0;
    bool shift_ = false;
    std::string clipboard_;
    bool hasClipboard_ = false;
    std::string failure_;
};
