// Entry layer of the text and font services. See api_font.h.
#include "api/api_font.h"

#include <cstdarg>

#include "base/strutil.h"
#include "font/font_handle.h"
#include "font/string_draw.h"

namespace {
constexpr int kFormatBufferSize = 1024;  // longer texts are cut to 1023 bytes
}

// Returns whatever DrawTextWithFont returns, with every argument passed through unchanged and
// nothing checked here.
int Api_DrawTextWithFont(int x, int y, const char* text, uint32_t colour, HandleValue font, uint32_t edgeColour,
                         int vertical) {
    return DrawTextWithFont(x, y, text, colour, font, edgeColour, vertical);
}

// The text is formatted into a stack buffer first, so the drawing call always gets a terminated
// string whatever the arguments. The trailing 0 goes to DrawTextDefaultFont unchanged.
int Api_DrawFormatTextDefaultFont(int x, int y, uint32_t colour, const char* format, ...) {
    char text[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    FormatStringV(text, sizeof(text), format, args);
    va_end(args);
    return DrawTextDefaultFont(x, y, text, colour, 0);
}

// Draws the formatted text with 0 in the two places that Api_DrawTextWithFont fills from
// edgeColour and vertical.
int Api_DrawFormatTextWithFont(int x, int y, uint32_t colour, HandleValue font, const char* format, ...) {
    char text[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    FormatStringV(text, sizeof(text), format, args);
    va_end(args);
    return DrawTextWithFont(x, y, text, colour, font, 0, 0);
}

HandleValue Api_CreateFontToHandle(const char* face, int size, int thickness, int fontType, int charsetIndex,
                                   int edgeSize, int italic, int slot, int checkNumber) {
    return CreateFontToHandle(face, size, thickness, fontType, charsetIndex, edgeSize, italic, slot, checkNumber);
}

int Api_MeasureStringWithFont(const char* text, int length, HandleValue font, int vertical) {
    return MeasureStringWithFont(text, length, font, vertical);
}

// The length is taken from the formatted buffer with StrLength, so the measured width covers the
// text after formatting, not the format string. The 0 fills the place of the vertical argument of
// Api_MeasureStringWithFont.
int Api_MeasureFormatStringWithFont(HandleValue font, const char* format, ...) {
    char text[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    FormatStringV(text, sizeof(text), format, args);
    va_end(args);
    return MeasureStringWithFont(text, static_cast<int>(StrLength(text)), font, 0);
}
