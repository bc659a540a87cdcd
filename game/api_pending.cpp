// Stands in for the font entries until the font branch is merged.
#include "game/api_pending.h"

int Api_CreateFontToHandle(const char*, int, int, int, int, int, int, int, int) { return -1; }
int Api_DrawTextWithFont(int, int, const char*, uint32_t, int, uint32_t, int) { return 0; }
int Api_DrawFormatTextWithFont(int, int, uint32_t, int, const char*, ...) { return 0; }
int Api_DrawFormatTextDefaultFont(int, int, uint32_t, const char*, ...) { return 0; }
int Api_MeasureStringWithFont(const char*, int, int, int) { return 0; }
int Api_MeasureFormatStringWithFont(int, const char*, ...) { return 0; }
