/*
 * Runs random typing, IME results, pastes and edit keys through the input library's text-input
 * ring and active key input, and repeats each action on a plain model kept here. Typed and IME
 * characters enter `ring_`, a deque of whole characters capped at 1024 bytes. `Pump` runs
 * `ProcessKeyInput`, then feeds the model's ring into the `Editor` through `ApplyToModel`. `Step`
 * picks one action, names it and returns what `Compare` finds. `Compare` reads the library's ring
 * and key-input record and matches them byte for byte against the model. `failure_` holds the
 * first difference, including the ones `Type` and `ReadOne` notice in the middle of a step.
 */
#include "text_model.h"

#include <algorithm>

#include "input/charinput.h"
#include "input/input.h"
#include "input/input_tables.h"
#include "input/keyinput.h"

namespace {

// `Type`, `ImeResult` and `Paste` refuse a character whose bytes would take `ringBytes_` past
// this, so the model's ring holds at most 1024 bytes.
constexpr int kRingCapacity = 1024;
constexpr int kImeTextLimit = 1023;  // the IME's strings are read into 1024 bytes with their NUL
// `ApplyToModel` dispatches on these single-byte codes; any other character, and every two-byte
// one, is inserted as text.
constexpr char kCopy = 0x03, kBack = 0x08, kTab = 0x09, kEnter = 0x0D, kDelete = 0x10, kPaste = 0x16;
constexpr char kCut = 0x18, kEnd = 0x19, kHome = 0x1A, kEscape = 0x1B, kRight = 0x1C, kLeft = 0x1D;
constexpr char kUp = 0x1E, kDown = 0x1F;
// The pool that `RandomText` and `Step` draw edit keys from; being a char array, `sizeof` is its
// element count.
constexpr char kEditKeys[] = {kCopy, kBack, kTab, kEnter, kDelete, kPaste, kCut, kEnd,
                              kHome, kEscape, kRight, kLeft, kUp, kDown};

// Shift-JIS lead bytes.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Maps one pick over 0..59 onto the two lead ranges: the first 31 values give 0x81..0x9F and the
// other 29 give 0xE0..0xFC. For example, i=30 gives 0x9F, i=31 gives 0xE0 and i=59 gives 0xFC.
int PickLead(TextChoices& pick) {
    const int i = pick(0, 0x1F + 0x1D - 1);
    return i < 0x1F ? 0x81 + i : 0xE0 + (i - 0x1F);
}

// Whole characters of a text: a lead byte takes the next byte with it; a lead byte at the end
// without one is no character and ends the walk.
std::vector<std::string> SplitChars(const std::string& text) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < text.size();) {
        const size_t n = IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        // For example, "A" followed by a lone 0x81 yields just {"A"}.
        if (i + n > text.size()) break;
        chars.push_back(text.substr(i, n));
        i += n;
    }
    return chars;
}

// Concatenates `chars[from, to)`, so it needs from <= to <= chars.size(); with from == to it
// returns an empty string.
std::string Joined(const std::vector<std::string>& chars, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i) text += chars[i];
    return text;
}

// Each byte becomes two uppercase digits and a space, so 0x81 0x40 prints as "81 40 ", which is
// what the failure messages show.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

}  // namespace

// The fake must be installed before `StartInputSystem`, so that the input system starts against
// the fake platform.
TextEditCheck::TextEditCheck() {
    fake_.Install();
    StartInputSystem();
}

TextEditCheck::~TextEditCheck() { FakeInput::Remove(); }

// Weights out of ten: two for printable ASCII, one for digit-field characters, one for half-width
// kana, one for odd single bytes, and five for two-byte characters.
std::string TextEditCheck::RandomChar(TextChoices& pick) {
    switch (pick(0, 9)) {
    case 0:
    case 1:
        return std::string(1, static_cast<char>(pick(0x20, 0x7E)));
    case 2:
        // The string has 12 characters, so index 0..11 covers them all; these are the characters
        // the `DigitsOnly` rules in `InsertIntoModel` accept or refuse.
        return std::string(1, "0123456789-."[pick(0, 11)]);
    case 3:
        return std::string(1, static_cast<char>(pick(0xA1, 0xDF)));  // half-width kana
    case 4: {
        // Single bytes that are neither printable nor lead bytes, edit codes among them.
        static const unsigned char odd[] = {0x01, 0x02, 0x04, 0x0B, 0x7F, 0x80, 0xA0, 0xFD, 0xFE, 0xFF};
        // `sizeof odd - 1` is 9, so any of the ten bytes can be chosen.
        return std::string(1, static_cast<char>(odd[pick(0, sizeof odd - 1)]));
    }
    default: {
        std::string c(1, static_cast<char>(PickLead(pick)));
        int trail = 0;
        switch (pick(0, 3)) {
        case 0: trail = pick(0x40, 0xFC); break;
        case 1: trail = PickLead(pick); break;  // a second byte that is also a lead byte
        case 2: trail = 0x5C; break;
        // The trail can be any byte, edit codes included; `SplitChars` still keeps it with its
        // lead, and `ApplyToModel` inserts the pair as text.
        default: trail = pick(0x01, 0xFF); break;
        }
        return c + static_cast<char>(trail);
    }
    }
}

// Stops once the text reaches `bytes`, so the last character can overshoot by one byte (for
// example 1016 bytes for a request of 1015). One pick in eight adds an edit key instead of a
// character.
std::string TextEditCheck::RandomText(TextChoices& pick, int bytes) {
    std::string text;
    while (static_cast<int>(text.size()) < bytes) {
        text += pick(0, 7) == 0 ? std::string(1, kEditKeys[pick(0, sizeof kEditKeys - 1)]) : RandomChar(pick);
    }
    return text;
}

// The previous key input is released and the model starts fresh, with Done cleared so that `Pump`
// applies characters again. `ring_` is left as it is, so queued characters go to the new input.
// The four length bands cover tiny limits, short fields, limits near the 1023/1024-byte ring and
// IME limits, and a limit of 5000.
void TextEditCheck::NewKeyInput(TextChoices& pick) {
    if (handle_ != -1) ReleaseKeyInput(handle_);
    model_ = Editor{};
    switch (pick(0, 3)) {
    case 0: model_.MaxLength = pick(0, 4); break;
    case 1: model_.MaxLength = pick(5, 40); break;
    case 2: model_.MaxLength = pick(1000, 1100); break;
    default: model_.MaxLength = 5000; break;
    }
    model_.EscapeAllowed = pick(0, 1) == 1;
    model_.SingleByteOnly = pick(0, 7) == 0;
    model_.DigitsOnly = pick(0, 7) == 0;
    // The same settings go to the library and to the model, so their length and filter rules can
    // be compared.
    handle_ = MakeKeyInput(model_.MaxLength, model_.EscapeAllowed, model_.SingleByteOnly, model_.DigitsOnly);
    SetActiveKeyInput(handle_);
}

// `RingPush` and `RingPop` keep `ringBytes_` equal to the byte total of `ring_`; `RingPop` needs a
// non-empty ring.
void TextEditCheck::RingPush(const std::string& c) {
    ring_.push_back(c);
    ringBytes_ += static_cast<int>(c.size());
}

std::string TextEditCheck::RingPop() {
    std::string c = ring_.front();
    ring_.pop_front();
    ringBytes_ -= static_cast<int>(c.size());
    return c;
}

// Converts a character index into the byte offset that the key-input record uses. -1 stays -1, so
// "no selection" compares equal. For example, with Chars {"A", two-byte, "B"}, index 2 gives 3.
int TextEditCheck::ByteOffset(int index) const {
    if (index < 0) return -1;
    int bytes = 0;
    for (int i = 0; i < index; ++i) bytes += static_cast<int>(model_.Chars[static_cast<size_t>(i)].size());
    return bytes;
}

// A typed character arrives byte by byte, in one message each; it goes in whole when it fits, else
// none of its bytes does.
void TextEditCheck::Type(const std::string& c) {
    // `fits` is decided once for the whole character. For example, with 1023 bytes queued, a
    // one-byte character fits, but both bytes of a two-byte character must be refused.
    const bool fits = ringBytes_ + static_cast<int>(c.size()) <= kRingCapacity;
    for (unsigned char b : c) {
        // `PushTypedChar` returning 0 means the byte was taken. A mismatch in either direction is
        // recorded, and `Compare` then reports it under the step's name.
        if ((PushTypedChar(b) == 0) != fits) {
            failure_ = fits ? "a typed byte with room was refused" : "a typed byte of a character without room was taken";
        }
    }
    if (fits) RingPush(c);
}

// The fake supplies the result string, and a composition message carrying the result flag goes to
// `ImeWindowProc` with no window.
void TextEditCheck::ImeResult(const std::vector<std::string>& chars) {
    fake_.ResultString = Joined(chars, 0, chars.size());
    ImeWindowProc(nullptr, kWmImeComposition, 0, kGcsResultStr);
    // The model keeps characters up to the first one that would pass 1023 bytes in total, or that
    // would overflow the ring. For example, with 1022 bytes so far, a two-byte character is the
    // point where the rest is dropped.
    int bytes = 0;
    for (const std::string& c : chars) {
        bytes += static_cast<int>(c.size());
        if (bytes > kImeTextLimit) break;
        if (ringBytes_ + static_cast<int>(c.size()) > kRingCapacity) break;
        RingPush(c);
    }
}

void TextEditCheck::ReadOne(int consume) {
    // Prefilled with '?', so a byte the library did not write cannot match by chance.
    char out[2] = {'?', '?'};
    // With an empty ring, `want` is empty and n must be 0. With `consume` 0 the read only peeks,
    // so the front must stay, and `Compare` then checks that the library's ring kept it too.
    const int n = GetInputChar(out, consume);
    const std::string want = ring_.empty() ? std::string() : ring_.front();
    if (n != static_cast<int>(want.size()) || std::string(out, static_cast<size_t>(n)) != want) {
        failure_ = "the ring delivered [" + Hex(std::string(out, static_cast<size_t>(n))) + "], expected [" + Hex(want) + "]";
    }
    if (consume && !ring_.empty()) RingPop();
}

void TextEditCheck::Pump() {
    ProcessKeyInput();
    // Once Enter, or an allowed Escape, sets Done, the rest of the ring stays queued, and
    // `Compare` expects the library's ring to keep the same bytes.
    while (!model_.Done && !ring_.empty()) {
        ApplyToModel(RingPop());
    }
}

void TextEditCheck::MoveModelCursor(int target) {
    Editor& e = model_;
    // With Shift held, the first move anchors at the old cursor and End follows the target. For
    // example, with the cursor at 3 and End pressed, Anchor is 3 and End is the size. Without
    // Shift, any selection is dropped.
    if (shift_) {
        if (e.Anchor == -1) e.Anchor = e.Cursor;
        e.End = target;
    } else {
        e.Anchor = e.End = -1;
    }
    e.Cursor = target;
}

void TextEditCheck::DeleteModelSelection() {
    Editor& e = model_;
    if (e.Anchor == -1) return;
    // Anchor and End can be in either order. An empty selection (Anchor == End) erases nothing but
    // still clears the selection.
    const int from = std::min(e.Anchor, e.End), to = std::max(e.Anchor, e.End);
    e.Chars.erase(e.Chars.begin() + from, e.Chars.begin() + to);
    e.Cursor = from;
    e.Anchor = e.End = -1;
}

void TextEditCheck::CopyModelSelection() {
    const Editor& e = model_;
    // Every caller checks first that a selection exists. An empty selection still sets
    // `hasClipboard_`, with an empty text.
    const int from = std::min(e.Anchor, e.End), to = std::max(e.Anchor, e.End);
    clipboard_ = Joined(e.Chars, static_cast<size_t>(from), static_cast<size_t>(to));
    hasClipboard_ = true;
}

// The clipboard's characters join the ring while they fit whole; a paste code among them is left out.
void TextEditCheck::Paste() {
    // Pasted characters go to the ring's tail rather than into Chars, and `Pump`'s loop takes them
    // in the same pass. A paste code would otherwise be applied again from the ring. Filling stops
    // at the first character that does not fit.
    if (!hasClipboard_) return;
    for (const std::string& c : SplitChars(clipboard_)) {
        if (ringBytes_ + static_cast<int>(c.size()) > kRingCapacity) break;
        if (c != std::string(1, kPaste)) RingPush(c);
    }
}

void TextEditCheck::InsertIntoModel(const std::string& c) {
    Editor& e = model_;
    // The selection is deleted even when the character is refused below.
    DeleteModelSelection();
    if (e.DigitsOnly) {
        if (c.size() != 1) return;
        const bool digit = c[0] >= '0' && c[0] <= '9';
        // '-' is accepted only at the cursor's start position and '.' only while no '.' is
        // present. For example, with "12" and the cursor at 2, '-' is refused; with the cursor at
        // 0 it goes in.
        const bool minus = c[0] == '-' && e.Cursor == 0;
        const bool point = c[0] == '.' && std::find(e.Chars.begin(), e.Chars.end(), ".") == e.Chars.end();
        if (!digit && !minus && !point) return;
    }
    if (e.SingleByteOnly && c.size() == 2) return;
    // For example, MaxLength 0 refuses every character, and MaxLength 1 refuses any two-byte one.
    if (static_cast<int>(c.size()) > e.MaxLength) return;
    // Room is made by dropping characters from the end; a cursor at the end goes back with them.
    for (int length = ByteOffset(static_cast<int>(e.Chars.size())); length + static_cast<int>(c.size()) > e.MaxLength;) {
        // Keeps the cursor within Chars, so the insert below stays in range.
        if (e.Cursor == static_cast<int>(e.Chars.size())) --e.Cursor;
        length -= static_cast<int>(e.Chars.back().size());
        e.Chars.pop_back();
    }
    e.Chars.insert(e.Chars.begin() + e.Cursor, c);
    ++e.Cursor;
}

void TextEditCheck::ApplyToModel(const std::string& c) {
    Editor& e = model_;
    // `size` and `selection` are taken before any change; the cases below rely on the state as it
    // was when the key came in.
    const int size = static_cast<int>(e.Chars.size());
    const bool selection = e.Anchor != -1;
    // A two-byte character switches on 0 and is inserted as text, even when its trail byte equals
    // an edit code.
    switch (c.size() == 1 ? c[0] : 0) {
    case kCopy:
        if (selection) CopyModelSelection();
        break;
    case kBack:
        if (selection) {
            DeleteModelSelection();
        } else if (e.Cursor > 0) {
            // The cursor is decremented first, so the character to the left of the cursor is
            // removed.
            e.Chars.erase(e.Chars.begin() + --e.Cursor);
        }
        break;
    case kTab:
    case kUp:
    case kDown:
        break;
    case kEnter:
        e.Done = true;
        break;
    case kDelete:
        if (!selection) {
            if (e.Cursor < size) e.Chars.erase(e.Chars.begin() + e.Cursor);
        } else {
            // Shift+Delete on a selection copies before deleting; without Shift the selection is
            // only deleted.
            if (shift_) CopyModelSelection();
            DeleteModelSelection();
        }
        break;
    case kPaste:
        Paste();
        break;
    case kCut:
        if (selection) {
            CopyModelSelection();
            DeleteModelSelection();
        }
        break;
    case kEnd:
        MoveModelCursor(size);
        break;
    case kHome:
        MoveModelCursor(0);
        break;
    case kEscape:
        // A refused Escape does nothing, and is not inserted.
        if (e.EscapeAllowed) e.Cancelled = e.Done = true;
        break;
    case kRight:
        // At either end, Right and Left do nothing, and the selection is left untouched as well.
        if (e.Cursor < size) MoveModelCursor(e.Cursor + 1);
        break;
    case kLeft:
        if (e.Cursor > 0) MoveModelCursor(e.Cursor - 1);
        break;
    default:
        InsertIntoModel(c);
        break;
    }
}

// A failure recorded during the step wins. Otherwise the checks run in a fixed order and only the
// first difference is reported: ring bytes, record present, text, cursor and selection in bytes,
// done/cancelled, then clipboard.
bool TextEditCheck::Compare(const char* step) {
    if (!failure_.empty()) {
        failure_ = std::string("during ") + step + ": " + failure_;
        return false;
    }
    std::string why;
    const CharInputState& s = g_CharInputState;
    std::string ring;
    // Walks from `ReadIndex` to `WriteIndex`, wrapping at `kCharRingSize`. For example, with
    // ReadIndex at the last slot and WriteIndex 1, it reads the last slot and then slot 0.
    for (int i = s.ReadIndex; i != s.WriteIndex; i = (i + 1) % kCharRingSize) ring += static_cast<char>(s.Ring[i]);
    std::string wantRing;
    for (const std::string& c : ring_) wantRing += c;
    const KeyInputData* k = GetKeyInputRecord(handle_);
    const Editor& e = model_;
    const std::string wantText = Joined(e.Chars, 0, e.Chars.size());
    if (ring != wantRing) {
        why = "ring [" + Hex(ring) + "], expected [" + Hex(wantRing) + "]";
    } else if (k == nullptr) {
        why = "the key input is gone";
    } else if (k->Length < 0 || k->Length > k->MaxLength || k->Buffer[k->Length] != '\0' ||
               std::string(k->Buffer, static_cast<size_t>(k->Length)) != wantText) {
        // The length is clamped so the dump stays inside the buffer even when `Length` is out of
        // range.
        why = "text [" + Hex(std::string(k->Buffer, static_cast<size_t>(std::clamp(k->Length, 0, k->MaxLength)))) +
              "], expected [" + Hex(wantText) + "]";
    } else if (k->Cursor != ByteOffset(e.Cursor) || k->SelectAnchor != ByteOffset(e.Anchor) ||
               k->SelectEnd != ByteOffset(e.End)) {
        why = "cursor " + std::to_string(k->Cursor) + " selection " + std::to_string(k->SelectAnchor) + ".." +
              std::to_string(k->SelectEnd) + ", expected " + std::to_string(ByteOffset(e.Cursor)) + " and " +
              std::to_string(ByteOffset(e.Anchor)) + ".." + std::to_string(ByteOffset(e.End)) + " in [" +
              Hex(wantText) + "]";
    } else if ((k->Done != 0) != e.Done || (k->Cancelled != 0) != e.Cancelled) {
        why = "done/cancelled differ";
    } else if (hasClipboard_ != fake_.HasClipboard || (hasClipboard_ && clipboard_ != fake_.Clipboard)) {
        why = "clipboard [" + Hex(fake_.Clipboard) + "], expected [" + Hex(clipboard_) + "]";
    }
    if (why.empty()) return true;
    failure_ = std::string("after ") + step + ": " + why;
    return false;
}

bool TextEditCheck::Step(TextChoices& pick) {
    // A finished input is replaced on only half of the steps, so steps also run against a Done key
    // input.
    if (handle_ == -1 || (model_.Done && pick(0, 1) == 0)) NewKeyInput(pick);
    const char* step = "";
    switch (pick(0, 15)) {
    case 0:
    case 1:
    case 2:
        step = "typing a character";
        Type(RandomChar(pick));
        break;
    case 3:
    case 4:
    case 5:
        step = "typing an edit key";
        Type(std::string(1, kEditKeys[pick(0, sizeof kEditKeys - 1)]));
        break;
    case 6: {
        step = "typing many characters";
        // Up to 400 characters can pass the 1024-byte ring, which exercises refusals as well.
        for (int n = pick(1, 400); n > 0; --n) Type(RandomChar(pick));
        break;
    }
    case 7:
    case 8: {
        step = "an IME result";
        // One IME result in three is 1015..1040 bytes, around the 1023-byte limit; the others are
        // short.
        const int bytes = pick(0, 2) == 0 ? pick(1015, 1040) : pick(1, 12);
        ImeResult(SplitChars(RandomText(pick, bytes)));
        break;
    }
    case 9:
    case 10:
    case 11:
        step = "the pump";
        Pump();
        break;
    case 12:
        step = "reading the ring";
        ReadOne(pick(0, 1));
        break;
    case 13:
        step = "Shift";
        // The model's own flag and the fake's held key change together; `MoveModelCursor` and
        // Delete read `shift_`.
        shift_ = !shift_;
        HoldKey(fake_, DIK_CODE_LSHIFT, shift_);
        break;
    case 14:
        step = "a new clipboard text";
        // One clipboard in three is over 1000 bytes, which is enough to fill the ring when pasted.
        clipboard_ = RandomText(pick, pick(0, 2) == 0 ? pick(1000, 1100) : pick(0, 8));
        hasClipboard_ = true;
        fake_.Clipboard = clipboard_;
        fake_.HasClipboard = true;
        break;
    default:
        step = "a new key input";
        NewKeyInput(pick);
        // An empty ring may start anywhere in its array.
        if (ring_.empty() && pick(0, 1) == 0) {
            g_CharInputState.ReadIndex = g_CharInputState.WriteIndex = pick(0, kCharRingSize - 1);
        }
        break;
    }
    return Compare(step);
}
