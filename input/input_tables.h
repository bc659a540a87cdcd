// Constant tables and conversions of the input code that need no device: the virtual-key to DIK
// table, the default pad key map, the joystick-road axis scale. Used by input.cpp and the tests.
#pragma once

#include <cstdint>

// DIK codes the input code and the editor name.
enum DikCode {
    DIK_CODE_ESCAPE = 0x01,
    DIK_CODE_Q = 0x10,
    DIK_CODE_W = 0x11,
    DIK_CODE_RETURN = 0x1C,
    DIK_CODE_A = 0x1E,
    DIK_CODE_S = 0x1F,
    DIK_CODE_D = 0x20,
    DIK_CODE_LSHIFT = 0x2A,
    DIK_CODE_Z = 0x2C,
    DIK_CODE_X = 0x2D,
    DIK_CODE_C = 0x2E,
    DIK_CODE_RSHIFT = 0x36,
    DIK_CODE_SPACE = 0x39,
    DIK_CODE_CAPITAL = 0x3A,
    DIK_CODE_F10 = 0x44,
    DIK_CODE_NUMPAD8 = 0x48,
    DIK_CODE_NUMPAD4 = 0x4B,
    DIK_CODE_NUMPAD6 = 0x4D,
    DIK_CODE_NUMPAD2 = 0x50,
    DIK_CODE_KANA = 0x70,
    DIK_CODE_KANJI = 0x94,
    DIK_CODE_NUMPADENTER = 0x9C,
    DIK_CODE_UP = 0xC8,
    DIK_CODE_LEFT = 0xCB,
    DIK_CODE_RIGHT = 0xCD,
    DIK_CODE_DOWN = 0xD0,
};

struct VkDikPair {
    uint16_t VirtualKey;
    uint16_t Dik;
};
// Pairs naming the same key on the Japanese 106-key layout. Part one (read on both roads) runs up
// to the separator pair, part two (joystick road only) from there to the end pair.
constexpr uint16_t kVkTableSeparator = 0xFFFE;
constexpr uint16_t kVkTableEnd = 0xFFFF;
extern const VkDikPair VkToDikTable[];

// Every cell names no key (-1, -1, 0, 0), then pad 1 gets its default arrows and buttons.
void WriteDefaultPadKeyMap(int map[16][32][4]);

// A joystick-road axis from its raw 0..0xFFFF value to -1000..1000 with a dead band around the
// centre; both full deflections reach the end of the range.
int32_t JoystickAxisValue(uint32_t raw);
