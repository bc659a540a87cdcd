// Graphics queries; see queries.h.
#include "graphics/device/queries.h"

#include "base/memory.h"
#include "base/strutil.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "softrender/memimg.h"

Reserved8Record g_Reserved8Table[kReserved8Slots];

namespace {

// The format colours are composed in: the software image format of the image depth on a software
// screen, else the screen's own.
const ColorData* ComposeFormat() {
    const ScreenState& s = g_ScreenState;
    // The software image format is chosen by depth: 16 bits composes as RGB565 and any other depth
    // as XRGB8888.
    if (s.SoftwareScreen == 1) {
        return GetMemImgColorData(GetScreenColorBitDepth() == 16 ? kMemImgRgb565 : kMemImgXrgb8888, 0, 0);
    }
    return &s.ScreenColorData;
}

// The function finds the lowest set bit and the run of set bits from it: 0xF800 gives shift 11 and
// width 5, and a zero mask gives 0 and 0. The bound of 32 keeps every shift in range.
void MaskShiftWidth(uint32_t mask, uint8_t* shift, uint8_t* width) {
    *shift = 0;
    *width = 0;
    if (mask == 0) return;
    int bit = 0;
    while (((mask >> bit) & 1u) == 0) ++bit;
    int w = 0;
    while (bit + w < 32 && ((mask >> (bit + w)) & 1u) != 0) ++w;
    *shift = static_cast<uint8_t>(bit);
    *width = static_cast<uint8_t>(w);
}

}  // namespace

uint32_t GetColorValue(int r, int g, int b) {
    const ScreenState& s = g_ScreenState;
    if (s.ScreenDepth == 8) {
        // In 64 bits: a channel far outside 0..255 is further from every entry than an int squares.
        // The search starts beyond every distance, so that such a channel still finds the nearest
        // entry; three squares of at most 2^31 + 255 stay below 2^64.
        uint32_t best = 0;
        uint64_t bestDistance = UINT64_MAX;
        for (uint32_t i = 0; i < 256; ++i) {
            const int64_t dr = int64_t{s.PaletteEntries[i][0]} - r, dg = int64_t{s.PaletteEntries[i][1]} - g,
                          db = int64_t{s.PaletteEntries[i][2]} - b;
            const uint64_t distance = static_cast<uint64_t>(dr * dr) + static_cast<uint64_t>(dg * dg) +
                                      static_cast<uint64_t>(db * db);
            // The strict comparison keeps the lowest index among equally near entries.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    }
    const ColorData* f = ComposeFormat();
    // Each channel keeps only its low 8 bits, so 256 becomes 0 and -1 becomes 255. Its top W bits
    // go to the channel's place and NM sets the spare bits. In RGB565, (255, 128, 0) gives 31 <<
    // 11 plus 32 << 5, which is 0xFC00.
    const uint32_t ur = static_cast<uint32_t>(r) & 0xFF, ug = static_cast<uint32_t>(g) & 0xFF,
                   ub = static_cast<uint32_t>(b) & 0xFF;
    return ((ur >> (8 - f->RW)) << f->RL) + ((ug >> (8 - f->GW)) << f->GL) + ((ub >> (8 - f->BW)) << f->BL) + f->NM;
}

int GetColorRGB(uint32_t value, int* r, int* g, int* b) {
    const ScreenState& s = g_ScreenState;
    if (s.ScreenDepth == 8) {
        if (value > 255) return -1;
        if (r != nullptr) *r = s.PaletteEntries[value][0];
        if (g != nullptr) *g = s.PaletteEntries[value][1];
        if (b != nullptr) *b = s.PaletteEntries[value][2];
        return 0;
    }
    const ColorData* f = &s.ScreenColorData;
    // The screen's own format is used unless this is a software screen whose depth differs from
    // the reported screen bit depth.
    if (s.SoftwareScreen == 1 && s.ScreenDepth != GetScreenColorBitDepth()) f = ComposeFormat();
    // A channel is scaled back to 0..255 by 255 / (2^W - 1). For 0xFC00 in 565, green is 32 × 255
    // / 63 = 129, so 128 does not come back exactly. A zero-width channel reads 0.
    auto channel = [value](uint32_t mask, int shift, int width) {
        if (width == 0) return 0;
        return static_cast<int>(((value & mask) >> shift) * 255 / ((1u << width) - 1));
    };
    if (r != nullptr) *r = channel(f->RM, f->RL, f->RW);
    if (g != nullptr) *g = channel(f->GM, f->GL, f->GW);
    if (b != nullptr) *b = channel(f->BM, f->BL, f->BW);
    return 0;
}

int QueryGraphSize(int handle, int* width, int* height) {
    // Handles -4 and -2 report the screen size instead of a table entry.
    if (handle == -4 || handle == -2) return GetScreenSize(width, height);
    return GetGraphSizeFromTable(handle, width, height);
}

int GetScreenSizeDepth(int* width, int* height, int* depth) {
    GetScreenSize(width, height);
    if (depth != nullptr) *depth = GetScreenColorBitDepth();
    return 0;
}

int IsValidGraphHandle(int value) {
    if (g_DrawState.GraphicsOff) return 0;
    return GetGraphSizeFromTable(value, nullptr, nullptr) == 0 ? 1 : 0;
}

int BuildColorDataFromPixelFormat(const PixelFormatDesc* format, ColorData* out) {
    MemFill(out, 0, sizeof(*out));
    // The low byte of BitCount is read as a signed value.
    const int bits = static_cast<int8_t>(format->BitCount & 0xFF);
    out->ColorBitDepth = static_cast<uint16_t>(bits);
    out->PixelByte = static_cast<uint16_t>(bits / 8);
    out->RM = format->RMask;
    out->GM = format->GMask;
    out->BM = format->BMask;
    out->AM = format->AMask;
    // A full 32 bits is set directly because shifting 1 by 32 is undefined. NM holds the bits no
    // mask claims: XRGB8888 with no alpha mask gets 0xFF000000, NL 24 and NW 8.
    const uint32_t all = bits >= 32 ? 0xFFFFFFFFu : ((bits > 0) ? ((1u << bits) - 1) : 0);
    out->NM = all & ~(out->RM | out->GM | out->BM | out->AM);
    MaskShiftWidth(out->RM, &out->RL, &out->RW);
    MaskShiftWidth(out->GM, &out->GL, &out->GW);
    MaskShiftWidth(out->BM, &out->BL, &out->BW);
    MaskShiftWidth(out->AM, &out->AL, &out->AW);
    MaskShiftWidth(out->NM, &out->NL, &out->NW);
    return 0;
}

int FillSpareBitsInRect(const RECT* rect, void* base, int pitch, const ColorData* format, uint32_t value) {
    // A format with no spare bits, an empty rectangle or a pixel size other than 2 or 4 bytes
    // writes nothing and returns 0.
    if (format->NM == 0) return 0;
    RECT r = *rect;
    if (r.right < r.left) {
        const LONG t = r.left;
        r.left = r.right;
        r.right = t;
    }
    if (r.bottom < r.top) {
        const LONG t = r.top;
        r.top = r.bottom;
        r.bottom = t;
    }
    if (r.left == r.right || r.top == r.bottom) return 0;
    auto* row = static_cast<uint8_t*>(base) + format->PixelByte * r.left + pitch * r.top;
    for (LONG y = r.top; y < r.bottom; ++y, row += pitch) {
        if (format->PixelByte == 2) {
            auto* p = reinterpret_cast<uint16_t*>(row);
            for (LONG x = 0; x < r.right - r.left; ++x) p[x] = static_cast<uint16_t>(p[x] | (value << format->NL));
        } else if (format->PixelByte == 4) {
            // With the top byte spare, value is ORed into byte 3 of each pixel, which holds bits
            // 24..31 on a little-endian machine. Any other mask ORs value << NL into the whole
            // pixel.
            if (format->NM == 0xFF000000u) {
                for (LONG x = 0; x < r.right - r.left; ++x) row[x * 4 + 3] = static_cast<uint8_t>(row[x * 4 + 3] | value);
            } else {
                auto* p = reinterpret_cast<uint32_t*>(row);
                for (LONG x = 0; x < r.right - r.left; ++x) p[x] |= value << format->NL;
            }
        } else {
            return 0;
        }
    }
    return 0;
}

int ReleaseReserved8(HandleValue handle) {
    const int slot = HandleSlotIfValid(handle, HANDLE_KIND_RESERVED, kReserved8Slots);
    if (slot < 0) return -1;
    Reserved8Record& r = g_Reserved8Table[slot];
    // Zeroing clears InUse, so a handle kept after release is refused here. The record's own block
    // is freed first.
    if (!r.InUse || r.CheckId != HandleCheck(handle)) return -1;
    if (r.OwnedBlock != nullptr) TrackedFree(r.OwnedBlock);
    MemFill(&r, 0, sizeof(r));
    return 0;
}

int ReleaseAllReserved8() {
    for (int slot = 0; slot < kReserved8Slots; ++slot) {
        Reserved8Record& r = g_Reserved8Table[slot];
        // Each handle is rebuilt from the slot's own CheckId, so the checks in ReleaseReserved8
        // pass.
        if (r.InUse) ReleaseReserved8(MakeHandle(HANDLE_KIND_RESERVED, slot, r.CheckId));
    }
    return 0;
}
