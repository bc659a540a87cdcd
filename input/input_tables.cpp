// Constant input tables and the joystick-road axis scale; see input_tables.h.
#include "input/input_tables.h"

const VkDikPair VkToDikTable[] = {
    // Part one: letters, digits and the typing keys, on both roads.
    {0x41, 0x1E}, {0x42, 0x30}, {0x43, 0x2E}, {0x44, 0x20}, {0x45, 0x12}, {0x46, 0x21}, {0x47, 0x22},
    {0x48, 0x23}, {0x49, 0x17}, {0x4A, 0x24}, {0x4B, 0x25}, {0x4C, 0x26}, {0x4D, 0x32}, {0x4E, 0x31},
    {0x4F, 0x18}, {0x50, 0x19}, {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F}, {0x54, 0x14}, {0x55, 0x16},
    {0x56, 0x2F}, {0x57, 0x11}, {0x58, 0x2D}, {0x59, 0x15}, {0x5A, 0x2C},
    {0x30, 0x0B}, {0x31, 0x02}, {0x32, 0x03}, {0x33, 0x04}, {0x34, 0x05}, {0x35, 0x06}, {0x36, 0x07},
    {0x37, 0x08}, {0x38, 0x09}, {0x39, 0x0A},
    {0xBB, 0x27},  // ; +   (DIK_SEMICOLON)
    {0xBA, 0x92},  // : *   (DIK_COLON)
    {0xDB, 0x1A},  // [     (DIK_LBRACKET)
    {0xDD, 0x1B},  // ]     (DIK_RBRACKET)
    {0xC0, 0x91},  // @     (DIK_AT)
    {0xE2, 0x2B},  // \ _   (DIK_BACKSLASH)
    {0xBC, 0x33},  // ,     (DIK_COMMA)
    {0xBD, 0x0C},  // -     (DIK_MINUS)
    {0xDC, 0x7D},  // yen   (DIK_YEN)
    {0xBE, 0x34},  // .     (DIK_PERIOD)
    {0xBF, 0x35},  // /     (DIK_SLASH)
    {0x2E, 0xD3},  // Delete
    {0x1B, 0x01},  // Escape
    {0x20, 0x39},  // Space
    {0x08, 0x0E},  // Backspace
    {0x09, 0x0F},  // Tab
    {0x0D, 0x1C},  // Enter
    {kVkTableSeparator, 0},
    // Part two: the joystick road has no DirectInput keyboard, so every key the game or a caller
    // may ask for must come from here.
    {0x0D, 0x9C},  // Enter also as the number-pad Enter
    {0xA0, 0x2A}, {0xA1, 0x36},  // Shift left, right
    {0xA2, 0x1D}, {0xA3, 0x9D},  // Control left, right
    {0x21, 0xC9}, {0x22, 0xD1}, {0x23, 0xCF}, {0x24, 0xC7}, {0x2D, 0xD2},  // PgUp PgDn End Home Ins
    {0xA4, 0x38}, {0xA5, 0xB8},  // Alt left, right
    {0x91, 0x46}, {0x14, 0x3A}, {0x13, 0xC5},  // Scroll Lock, Caps Lock, Pause
    {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40},  // F1..F6
    {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58},  // F7..F12
    // The default pad map moves by the arrows and the number pad: without them the game could not
    // be steered from the keyboard on this road.
    {0x25, 0xCB}, {0x26, 0xC8}, {0x27, 0xCD}, {0x28, 0xD0},  // Left Up Right Down
    {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B},  // number pad 0..4
    {0x65, 0x4C}, {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49},  // number pad 5..9
    {0x6A, 0x37}, {0x6B, 0x4E}, {0x6D, 0x4A}, {0x6E, 0x53}, {0x6F, 0xB5},  // * + - . /
    {0x90, 0x45},  // Num Lock
    {kVkTableEnd, 0},
};

void WriteDefaultPadKeyMap(int map[16][32][4]) {
    for (int pad = 0; pad < 16; ++pad) {
        for (int bit = 0; bit < 32; ++bit) {
            map[pad][bit][0] = -1;
            map[pad][bit][1] = -1;
            map[pad][bit][2] = 0;
            map[pad][bit][3] = 0;
        }
    }
    static const int kDefault[14][2] = {
        {DIK_CODE_NUMPAD2, DIK_CODE_DOWN},  {DIK_CODE_NUMPAD4, DIK_CODE_LEFT}, {DIK_CODE_NUMPAD6, DIK_CODE_RIGHT},
        {DIK_CODE_NUMPAD8, DIK_CODE_UP},    {DIK_CODE_Z, -1},                  {DIK_CODE_X, -1},
        {DIK_CODE_C, -1},                   {DIK_CODE_A, -1},                  {DIK_CODE_S, -1},
        {DIK_CODE_D, -1},                   {DIK_CODE_Q, -1},                  {DIK_CODE_W, -1},
        {DIK_CODE_ESCAPE, -1},              {DIK_CODE_SPACE, -1},
    };
    for (int bit = 0; bit < 14; ++bit) {
        map[0][bit][0] = kDefault[bit][0];
        map[0][bit][1] = kDefault[bit][1];
    }
}

int32_t JoystickAxisValue(uint32_t raw) {
    constexpr uint32_t kLowEdge = 0x6000, kHighEdge = 0xA000, kTop = 0xFFFF;
    if (raw < kLowEdge) return -static_cast<int32_t>((kLowEdge - raw) * 1000 / kLowEdge);
    if (raw <= kHighEdge) return 0;
    if (raw >= kTop) return 1000;
    // The upper band is one step shorter than the lower one; scaled by its own width, 0xFFFF is 1000.
    return static_cast<int32_t>((raw - kHighEdge) * 1000 / (kTop - kHighEdge));
}
