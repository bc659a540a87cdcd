// The Ogg Theora movie decoder (see theora_movie.h): open with the header search and the index
// pass, the decode-ahead thread with its seek and refill, frame conversion and the YUV tables.
#include "movie/theora_movie.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/screen.h"
#include "movie/movie_driver.h"
#include "movie/movie_thread.h"

YuvTables g_YuvTables;

namespace {

constexpr int kChunkSize = 4096;
constexpr int kIndexGrowth = 1000;
constexpr int kFixedShift = 16384;  // 14-bit fixed point of the tables
// Longest wait of a thread whose stock is full; the consumer's wake-up normally ends it sooner.
constexpr int kIdleWaitMs = 100;

int InitYuvTablesOnce() {
    for (int i = 0; i < 1280; ++i) {
        const int v = i - 512;
        g_YuvTables.Clamp[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    for (int i = 0; i < 256; ++i) {
        g_YuvTables.RFromV[i] = 26148 * (i - 128);
        g_YuvTables.GFromU[i] = -6406 * (i - 128);
        g_YuvTables.GFromV[i] = -13320 * (i - 128);
        g_YuvTables.BFromU[i] = 33062 * (i - 128);
        g_YuvTables.Y[i] = 19070 * (i - 16);
    }
    return 0;
}

// Reads up to one chunk into the sync state; the bytes read (0 at the end or on an error).
int ReadChunk(TheoraMovie* m) {
    char* buffer = ogg_sync_buffer(&m->Sync, kChunkSize);
    if (buffer == nullptr) return 0;
    const int got = m->Files.Read(buffer, 1, kChunkSize, m->File);
    if (got > 0) ogg_sync_wrote(&m->Sync, got);
    return got > 0 ? got : 0;
}

// The next whole page of the sync state; bytes that are no page are stepped over. 1 with a page in
// m->Page, 0 when more data is needed.
int PageOut(TheoraMovie* m) {
    for (;;) {
        const int r = ogg_sync_pageout(&m->Sync, &m->Page);
        if (r > 0) return 1;
        if (r == 0) return 0;
    }
}

void ResetOggStates(TheoraMovie* m) {
    ogg_sync_reset(&m->Sync);
    ogg_stream_reset(&m->Stream);
}

// Takes the next packet of the Theora stream, pulling pages and reading the file as needed.
// 1 with a packet in m->Packet, 0 at the end of the data. A gap in the stream is stepped over.
int NextPacket(TheoraMovie* m) {
    for (;;) {
        const int r = ogg_stream_packetout(&m->Stream, &m->Packet);
        if (r > 0) return 1;
        if (r < 0) continue;
        if (PageOut(m)) {
            ogg_stream_pagein(&m->Stream, &m->Page);
            continue;
        }
        if (m->Files.Eof(m->File) != 0) return 0;
        if (ReadChunk(m) == 0) return 0;
    }
}

int ReadHeaders(TheoraMovie* m) {
    // The stream: the beginning pages each open a trial stream whose first packet tells.
    int searching = 1;
    while (searching) {
        if (ReadChunk(m) == 0) break;
        while (PageOut(m)) {
            if (ogg_page_bos(&m->Page) == 0) {
                ogg_stream_pagein(&m->Stream, &m->Page);
                searching = 0;
                break;
            }
            ogg_stream_state trial;
            ogg_stream_init(&trial, ogg_page_serialno(&m->Page));
            ogg_stream_pagein(&trial, &m->Page);
            ogg_packet packet;
            if (ogg_stream_packetout(&trial, &packet) > 0 &&
                theora_decode_header(&m->Info, &m->Comment, &packet) >= 0) {
                m->Stream = trial;
                m->SerialNo = ogg_page_serialno(&m->Page);
                m->HeaderCount = 1;
                searching = 0;
                break;
            }
            ogg_stream_clear(&trial);
        }
    }
    while (m->HeaderCount < 3) {
        const int r = ogg_stream_packetout(&m->Stream, &m->Packet);
        if (r < 0) return -1;
        if (r > 0) {
            if (theora_decode_header(&m->Info, &m->Comment, &m->Packet) < 0) return -1;
            ++m->HeaderCount;
            continue;
        }
        if (PageOut(m)) {
            ogg_stream_pagein(&m->Stream, &m->Page);
            continue;
        }
        if (ReadChunk(m) == 0) return AddLogText("End of file while searching for codec headers.");
    }
    return 0;
}

int GrowIndex(TheoraMovie* m, int frame) {
    if (m->PageCount >= m->PageCapacity) {
        const int capacity = m->PageCapacity + kIndexGrowth;
        void* grown = LibraryRealloc(m->Pages, capacity * static_cast<int>(sizeof(TheoraPageEntry)));
        if (grown == nullptr) return AddLogText("Theora ページ情報格納用メモリの確保に失敗しました\n");
        m->Pages = static_cast<TheoraPageEntry*>(grown);
        m->PageCapacity = capacity;
    }
    if (frame >= m->KeyFrameCapacity) {
        const int capacity = m->KeyFrameCapacity + kIndexGrowth;
        void* grown = LibraryRealloc(m->KeyFrames, capacity);
        if (grown == nullptr) return AddLogText("Theora キーフレーム情報格納用メモリの確保に失敗しました\n");
        m->KeyFrames = static_cast<uint8_t*>(grown);
        m->KeyFrameCapacity = capacity;
    }
    return 0;
}

// One pass over the whole file: which page completes which frames, and which frames are keyframes.
int BuildIndex(TheoraMovie* m) {
    m->Pages = static_cast<TheoraPageEntry*>(
        LibraryAlloc(kIndexGrowth * static_cast<int>(sizeof(TheoraPageEntry))));
    if (m->Pages == nullptr) return AddLogText("Theora ページ情報格納用メモリの確保に失敗しました\n");
    m->PageCapacity = kIndexGrowth;
    m->KeyFrames = static_cast<uint8_t*>(LibraryAlloc(kIndexGrowth));
    if (m->KeyFrames == nullptr) return AddLogText("Theora キーフレーム情報格納用メモリの確保に失敗しました\n");
    m->KeyFrameCapacity = kIndexGrowth;
    m->FrameCount = 0;
    int64_t offset = 0;
    int64_t pageOffset = 0;
    int pageSubmitted = 0;
    for (;;) {
        const int r = ogg_stream_packetout(&m->Stream, &m->Packet);
        if (r > 0) {
            const int key = theora_packet_iskeyframe(&m->Packet);
            if (key < 0) continue;
            // Frame numbers and offsets are ints everywhere the index is used.
            if (m->FrameCount >= INT_MAX || pageOffset > INT_MAX) break;
            const int frame = static_cast<int>(m->FrameCount);
            if (GrowIndex(m, frame) != 0) return -1;
            if (pageSubmitted) {
                TheoraPageEntry& e = m->Pages[m->PageCount++];
                e.Offset = static_cast<int>(pageOffset);
                e.FirstFrame = frame;
                e.KeyFrame = 0;
                e.FrameCount = 0;
                pageSubmitted = 0;
            }
            TheoraPageEntry& e = m->Pages[m->PageCount - 1];
            m->KeyFrames[frame] = static_cast<uint8_t>(key > 0 ? 1 : 0);
            if (key > 0) e.KeyFrame = 1;
            ++m->FrameCount;
            ++e.FrameCount;
            continue;
        }
        if (r < 0) continue;
        // Bytes that are no page count too: the offsets are where the seeks go in the file.
        const long seek = ogg_sync_pageseek(&m->Sync, &m->Page);
        if (seek < 0) {
            offset -= seek;
            continue;
        }
        if (seek > 0) {
            const int64_t here = offset;
            offset += seek;
            if (ogg_stream_pagein(&m->Stream, &m->Page) == 0) {
                pageOffset = here;
                pageSubmitted = 1;
            }
            continue;
        }
        if (ReadChunk(m) == 0) break;
    }
    if (m->PageCount > 0) m->Pages[0].Offset = 0;
    return 0;
}

// Feeds the next n frames' packets to the decoder. Packets before the last keyframe among them are
// read but not decoded. -1 when the data ends, else 1 when the last packet was a keyframe, else 0.
int DecodeFrames(TheoraMovie* m, int n) {
    int k = -1;
    for (int i = m->DecodePos + n - 1; i >= m->DecodePos && i >= 0; --i) {
        if (i < m->FrameCount && m->KeyFrames[i]) {
            k = i;
            break;
        }
    }
    int lastKey = 0;
    for (int counted = 0; counted < n;) {
        if (NextPacket(m) == 0) return -1;
        const int key = theora_packet_iskeyframe(&m->Packet);
        if (key < 0) continue;
        if (k < 0 || m->DecodePos + 1 >= k) theora_decode_packetin(&m->Decoder, &m->Packet);
        ++m->DecodePos;
        ++counted;
        lastKey = key > 0 ? 1 : 0;
    }
    return lastKey;
}

void FreeStockPlanes(TheoraStockEntry* e) {
    if (e->Y) TrackedFree(e->Y);
    if (e->U) TrackedFree(e->U);
    if (e->V) TrackedFree(e->V);
    e->Y = e->U = e->V = nullptr;
}

// Copies height rows of width bytes top row first into a plane of |stride| bytes a row.
void CopyPlane(uint8_t* dst, const unsigned char* src, int stride, int width, int height) {
    const int pitch = std::abs(stride);
    for (int y = 0; y < height; ++y) MemCopy(dst + y * pitch, src + static_cast<intptr_t>(y) * stride, width);
}

// Stores the decoder's picture into a free stock entry as frame DecodePos. 0, or -1 when no
// picture or memory could be had.
int StockPicture(TheoraMovie* m, TheoraStockEntry* e) {
    yuv_buffer yuv;
    if (theora_decode_YUVout(&m->Decoder, &yuv) < 0 || yuv.y == nullptr) return -1;
    if (e->Y == nullptr || e->YWidth != yuv.y_width || e->YHeight != yuv.y_height || e->YStride != yuv.y_stride ||
        e->UvWidth != yuv.uv_width || e->UvHeight != yuv.uv_height || e->UvStride != yuv.uv_stride) {
        FreeStockPlanes(e);
        const int ySize = std::abs(yuv.y_stride) * yuv.y_height;
        const int uvSize = std::abs(yuv.uv_stride) * yuv.uv_height;
        e->Y = static_cast<uint8_t*>(LibraryAlloc(ySize));
        e->U = static_cast<uint8_t*>(LibraryAlloc(uvSize));
        e->V = static_cast<uint8_t*>(LibraryAlloc(uvSize));
        if (e->Y == nullptr || e->U == nullptr || e->V == nullptr) {
            FreeStockPlanes(e);
            return -1;
        }
        e->YWidth = yuv.y_width;
        e->YHeight = yuv.y_height;
        e->YStride = yuv.y_stride;
        e->UvWidth = yuv.uv_width;
        e->UvHeight = yuv.uv_height;
        e->UvStride = yuv.uv_stride;
    }
    CopyPlane(e->Y, yuv.y, yuv.y_stride, yuv.y_width, yuv.y_height);
    CopyPlane(e->U, yuv.u, yuv.uv_stride, yuv.uv_width, yuv.uv_height);
    CopyPlane(e->V, yuv.v, yuv.uv_stride, yuv.uv_width, yuv.uv_height);
    e->FrameNumber = m->DecodePos;
    e->Valid.store(1);
    return 0;
}

TheoraStockEntry* FindStock(TheoraMovie* m, int frame) {
    for (int i = 0; i < m->StockSize; ++i)
        if (m->Stock[i].Valid.load() && m->Stock[i].FrameNumber == frame) return &m->Stock[i];
    return nullptr;
}

void SeekInThread(TheoraMovie* m) {
    m->ThreadState.store(THEORA_SEEKING);
    const int target = m->SeekTarget.load();
    int i = 0;
    while (i < m->PageCount && m->Pages[i].FirstFrame + m->Pages[i].FrameCount <= target) ++i;
    if (i >= m->PageCount) i = m->PageCount - 1;
    if (i > 0) --i;
    while (i > 0 && m->Pages[i].KeyFrame == 0) --i;
    if (i > 0) --i;
    ResetOggStates(m);
    m->Files.Seek(m->File, m->Pages[i].Offset, 0);
    int frame = m->Pages[i].FirstFrame;
    if (i > 0) {
        int got = PageOut(m);
        while (!got && ReadChunk(m) != 0) got = PageOut(m);
        if (got) {
            // The packet that the page continues began before it and is lost.
            if (ogg_page_continued(&m->Page)) ++frame;
            ogg_stream_pagein(&m->Stream, &m->Page);
        }
    }
    m->DecodePos = frame - 1;
    for (; frame <= target; ++frame)
        if (DecodeFrames(m, 1) < 0) break;
    for (int s = 0; s < m->StockSize; ++s) m->Stock[s].Valid.store(0);
    m->DecodePos = target;
    m->SeekRequest.store(0);
    m->Stalled.store(0);
}

// Drops the stock entries outside the window from the display frame to display frame + stock size;
// past the end the window wraps to the start of the next pass. Entries beyond the window go even
// when the decoder is past them: after the display frame went round the end of a looping movie
// they belong to the previous pass, and kept they would fill the stock for good.
void DropOutsideWindow(TheoraMovie* m, int display) {
    const int64_t windowEnd = static_cast<int64_t>(display) + m->StockSize;
    for (int i = 0; i < m->StockSize; ++i) {
        TheoraStockEntry& e = m->Stock[i];
        if (!e.Valid.load()) continue;
        const int f = e.FrameNumber;
        if (f < display) {
            if (!(windowEnd > m->FrameCount && f <= windowEnd - m->FrameCount)) e.Valid.store(0);
        } else if (f > display && f > windowEnd) {
            e.Valid.store(0);
        }
    }
}

// Decodes from the start of the file up to frame target - frame count. The picture of that frame
// needs its packet and every one before it, so the decode position starts before frame 0.
int GoRound(TheoraMovie* m, int64_t target) {
    ResetOggStates(m);
    m->Files.Seek(m->File, m->Pages[0].Offset, 0);
    m->DecodePos = -1;
    if (DecodeFrames(m, static_cast<int>(target - m->FrameCount) + 1) < 0) {
        m->Stalled.store(1);
        MovieThreadSleep(1);
        return -1;
    }
    return 0;
}

void Refill(TheoraMovie* m) {
    const int display = m->DisplayFrame.load();
    if (!m->Stalled.load()) DropOutsideWindow(m, display);
    TheoraStockEntry* free = nullptr;
    for (int i = 0; i < m->StockSize && free == nullptr; ++i)
        if (!m->Stock[i].Valid.load()) free = &m->Stock[i];
    if (free == nullptr) {
        if (!m->Stalled.load() && FindStock(m, display) == nullptr) {
            // After the display frame went round a looping movie's end, frames of the pass before
            // can look like frames ahead of it and fill the stock; a full stock without the display
            // frame could never take it, so the stock starts again from the display frame.
            for (int i = 0; i < m->StockSize; ++i) m->Stock[i].Valid.store(0);
            return;
        }
        // Nothing changes until the consumer moves the display frame or makes a request, and it
        // sets the wake-up signal when it does: a yield here would spin a core per movie.
        m->ThreadState.store(THEORA_STOCK_FULL);
        WaitMovieWake(m->Wake, kIdleWaitMs);
        return;
    }
    m->ThreadState.store(THEORA_DECODING);
    const int displayStocked = FindStock(m, display) != nullptr;
    if (!displayStocked && display < m->DecodePos) {
        // The display frame went round the end past the decoder: the decoder goes round to it.
        if (GoRound(m, static_cast<int64_t>(display) + m->FrameCount) != 0) return;
    } else if (!(FindStock(m, m->DecodePos) == nullptr && display <= m->DecodePos)) {
        int n = 1;
        if (!displayStocked && display > m->DecodePos) n = display - m->DecodePos;
        const int64_t target = static_cast<int64_t>(m->DecodePos) + n;
        if (target >= m->FrameCount) {
            if (GoRound(m, target) != 0) return;
        } else if (DecodeFrames(m, n) < 0) {
            m->Stalled.store(1);
            MovieThreadSleep(1);
            return;
        }
    }
    if (StockPicture(m, free) != 0) {
        m->Stalled.store(1);
        MovieThreadSleep(1);
        return;
    }
    MovieThreadSleep(0);
}

void DecodeThread(void* argument) {
    TheoraMovie* m = static_cast<TheoraMovie*>(argument);
    for (;;) {
        if (m->EndRequest.load()) {
            m->ThreadState.store(THEORA_ENDED);
            return;
        }
        if (m->PauseRequest.load()) {
            m->ThreadState.store(THEORA_PAUSED);
            MovieThreadSleep(1);
            continue;
        }
        if (m->SeekRequest.load()) {
            SeekInThread(m);
            continue;
        }
        Refill(m);
    }
}

// 4:2:0: the chroma planes are half the luma plane in both directions.
int IsHalfChroma(const TheoraStockEntry* e) { return e->UvWidth * 2 == e->YWidth && e->UvHeight * 2 == e->YHeight; }

// Only 4:2:0 frames fit the FourCC layouts; other frames leave the surface as it was and it is
// not reported converted, so that the frame is taken from the 32-bit image instead.
void ConvertToSurface(TheoraMovie* m, const TheoraStockEntry* e) {
    if (!IsHalfChroma(e)) return;
    void* pixels = nullptr;
    int pitch = 0;
    int locked = 0;
    for (int tries = 0; tries < 3 && m->YuvSurface != nullptr; ++tries) {
        if (g_DisplayDriver.LockRect(m->YuvSurface, nullptr, 1, &pixels, &pitch) == 0) {
            locked = 1;
            break;
        }
        TheoraCreateYuvSurface(m);
    }
    if (!locked) return;
    const int w = e->YWidth, h = e->YHeight;
    const int yPitch = std::abs(e->YStride), uvPitch = std::abs(e->UvStride);
    uint8_t* out = static_cast<uint8_t*>(pixels);
    if (m->YuvFourCC == kFourCCYV12) {
        for (int y = 0; y < h; ++y) MemCopy(out + y * pitch, e->Y + y * yPitch, w);
        uint8_t* vOut = out + h * pitch;
        uint8_t* uOut = vOut + (h / 2) * (pitch / 2);
        for (int y = 0; y < h / 2; ++y) {
            MemCopy(vOut + y * (pitch / 2), e->V + y * uvPitch, w / 2);
            MemCopy(uOut + y * (pitch / 2), e->U + y * uvPitch, w / 2);
        }
    } else {
        const int uyvy = m->YuvFourCC == kFourCCUYVY ? 1 : 0;
        for (int y = 0; y < h; y += 2) {
            for (int x = 0; x < w; x += 2) {
                const uint8_t u = e->U[(y / 2) * uvPitch + x / 2];
                const uint8_t v = e->V[(y / 2) * uvPitch + x / 2];
                for (int row = 0; row < 2; ++row) {
                    uint8_t* p = out + (y + row) * pitch + x * 2;
                    const uint8_t y0 = e->Y[(y + row) * yPitch + x];
                    const uint8_t y1 = e->Y[(y + row) * yPitch + x + 1];
                    if (uyvy) {
                        p[0] = u, p[1] = y0, p[2] = v, p[3] = y1;
                    } else {
                        p[0] = y0, p[1] = u, p[2] = y1, p[3] = v;
                    }
                }
            }
        }
    }
    g_DisplayDriver.UnlockRect(m->YuvSurface, nullptr);
    m->SurfaceConverted = 1;
}

uint8_t ClampFormula(double value) {
    const int v = static_cast<int>(value);
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void ConvertToImage(TheoraMovie* m, const TheoraStockEntry* e) {
    GraphImage& img = m->FrameImage;
    const int w = e->YWidth < img.Width ? e->YWidth : img.Width;
    const int h = e->YHeight < img.Height ? e->YHeight : img.Height;
    const int yPitch = std::abs(e->YStride), uvPitch = std::abs(e->UvStride);
    uint8_t* out = static_cast<uint8_t*>(img.Pixels);
    const YuvTables& t = g_YuvTables;
    if (IsHalfChroma(e)) {
        for (int y = 0; y < h; y += 2) {
            for (int x = 0; x < w; x += 2) {
                const int u = e->U[(y / 2) * uvPitch + x / 2];
                const int v = e->V[(y / 2) * uvPitch + x / 2];
                const int r = t.RFromV[v], g = t.GFromU[u] + t.GFromV[v], b = t.BFromU[u];
                for (int dy = 0; dy < 2 && y + dy < h; ++dy) {
                    for (int dx = 0; dx < 2 && x + dx < w; ++dx) {
                        const int yy = t.Y[e->Y[(y + dy) * yPitch + x + dx]];
                        uint8_t* p = out + (y + dy) * img.Pitch + (x + dx) * 4;
                        p[0] = t.Clamp[(yy + b) / kFixedShift + 512];
                        p[1] = t.Clamp[(yy + g) / kFixedShift + 512];
                        p[2] = t.Clamp[(yy + r) / kFixedShift + 512];
                        p[3] = 255;
                    }
                }
            }
        }
    } else {
        // The chroma sample of a pixel lies where the plane's scale puts it (4:2:2 halves only the
        // width, 4:4:4 nothing).
        for (int y = 0; y < h; ++y) {
            const int cy = static_cast<int>(static_cast<int64_t>(y) * e->UvHeight / e->YHeight);
            for (int x = 0; x < w; ++x) {
                const int cx = static_cast<int>(static_cast<int64_t>(x) * e->UvWidth / e->YWidth);
                const double Y = e->Y[y * yPitch + x] - 16.0;
                const double U = e->U[cy * uvPitch + cx] - 128.0;
                const double V = e->V[cy * uvPitch + cx] - 128.0;
                uint8_t* p = out + y * img.Pitch + x * 4;
                p[0] = ClampFormula(1.164 * Y + 2.018 * U);
                p[1] = ClampFormula(1.164 * Y - 0.391 * U - 0.813 * V);
                p[2] = ClampFormula(1.164 * Y + 1.596 * V);
                p[3] = 255;
            }
        }
    }
    m->ImageConverted = 1;
}

}  // namespace

int InitYuvTables() { return InitYuvTablesOnce(); }

TheoraMovie* TheoraOpen(const FileAccessTable* table, FileHandle file, int stockSize) {
    char magic[4] = {};
    if (table->Read(magic, 1, 4, file) != 4 || MemCompare(magic, "OggS", 4) != 0) return nullptr;
    table->Seek(file, 0, 0);

    void* block = LibraryCalloc(sizeof(TheoraMovie));
    if (block == nullptr) {
        AddLogText("Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
        return nullptr;
    }
    TheoraMovie* m = new (block) TheoraMovie();
    m->DisplayFrame.store(-1);
    ogg_sync_init(&m->Sync);
    theora_info_init(&m->Info);
    theora_comment_init(&m->Comment);
    m->Files = *table;
    m->File = file;

    if (ReadHeaders(m) != 0) {
        TheoraClose(m);
        return nullptr;
    }
    // The 32-bit frame image of the frame size has to fit the int sizes images are measured in.
    const int64_t frameBytes = static_cast<int64_t>(m->Info.width) * m->Info.height * 4;
    if (m->Info.width == 0 || m->Info.height == 0 || frameBytes > INT_MAX || m->Info.fps_numerator == 0 ||
        m->Info.fps_denominator == 0) {
        AddLogTextF("Theora ムービーの画像サイズ %u x %u 又はフレームレートが扱えません\n",
                    static_cast<unsigned>(m->Info.width), static_cast<unsigned>(m->Info.height));
        TheoraClose(m);
        return nullptr;
    }

    m->PauseRequest.store(1);
    m->ThreadState.store(THEORA_STOCK_FULL);
    m->Wake = CreateMovieWake();
    m->Thread = StartMovieThread(DecodeThread, m, &m->ThreadId);
    if (m->Thread == nullptr) {
        AddLogText("Theora ムービーデコード用スレッドの作成に失敗しました\n");
        TheoraClose(m);
        return nullptr;
    }
    // The thread only touches the decoder after the first seek, which waits for it to be paused.
    if (theora_decode_init(&m->Decoder, &m->Info) != 0) {
        AddLogText("Theora デコーダーの初期化に失敗しました\n");
        TheoraClose(m);
        return nullptr;
    }
    m->DecoderStarted = 1;
    ResetOggStates(m);
    m->Files.Seek(m->File, 0, 0);

    if (BuildIndex(m) != 0) {
        TheoraClose(m);
        return nullptr;
    }
    // Every clock of the movie counts in frames: a stream without one cannot be shown.
    if (m->FrameCount == 0) {
        AddLogText("Theora ムービーにフレームがありません\n");
        TheoraClose(m);
        return nullptr;
    }
    TheoraCreateYuvSurface(m);
    if (CreateGraphImageXRGB32(static_cast<int>(m->Info.width), static_cast<int>(m->Info.height), &m->FrameImage) != 0) {
        AddLogText("Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n");
        TheoraClose(m);
        return nullptr;
    }
    m->Stock = static_cast<TheoraStockEntry*>(
        LibraryCalloc(stockSize * static_cast<int>(sizeof(TheoraStockEntry))));
    if (m->Stock == nullptr) {
        AddLogText("Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
        TheoraClose(m);
        return nullptr;
    }
    for (int i = 0; i < stockSize; ++i) new (&m->Stock[i]) TheoraStockEntry();
    m->StockSize = stockSize;
    TheoraSeekFrame(m, 0);
    TheoraConvertFrame(m, 1, 1);
    return m;
}

int TheoraClose(TheoraMovie* m) {
    if (m->Thread != nullptr) {
        m->EndRequest.store(1);
        SetMovieWake(m->Wake);
        while (m->ThreadState.load() != THEORA_ENDED) MovieThreadSleep(1);
        CloseMovieThread(m->Thread);
        m->Thread = nullptr;
    }
    CloseMovieWake(m->Wake);
    m->Wake = nullptr;
    if (m->Stock != nullptr) {
        for (int i = 0; i < m->StockSize; ++i) FreeStockPlanes(&m->Stock[i]);
        TrackedFree(m->Stock);
    }
    if (m->YuvSurface != nullptr) g_DisplayDriver.ReleaseSurface(m->YuvSurface);
    if (m->Pages != nullptr) TrackedFree(m->Pages);
    if (m->KeyFrames != nullptr) TrackedFree(m->KeyFrames);
    DisposeGraphImage(&m->FrameImage);
    ogg_stream_clear(&m->Stream);
    if (m->DecoderStarted) theora_clear(&m->Decoder);
    theora_comment_clear(&m->Comment);
    theora_info_clear(&m->Info);
    ogg_sync_clear(&m->Sync);
    TrackedFree(m);
    return 0;
}

int TheoraSeekFrame(TheoraMovie* m, int frame) {
    if (frame == m->DisplayFrame.load()) return 0;
    m->ImageConverted = 0;
    m->SurfaceConverted = 0;
    m->PauseRequest.store(1);
    SetMovieWake(m->Wake);
    while (m->ThreadState.load() != THEORA_PAUSED) MovieThreadSleep(0);
    // The last frame is the highest a seek can reach.
    if (frame < 0) frame = 0;
    if (frame >= m->FrameCount) frame = static_cast<int>(m->FrameCount) - 1;
    m->DisplayFrame.store(frame);
    m->SeekTarget.store(frame);
    m->SeekRequest.store(1);
    m->PauseRequest.store(0);
    return 0;
}

int TheoraAdvanceFrame(TheoraMovie* m, int n) {
    if (n <= 0) return 0;
    int64_t frame = static_cast<int64_t>(m->DisplayFrame.load()) + n;
    if (frame >= m->FrameCount) frame -= m->FrameCount;
    m->DisplayFrame.store(static_cast<int>(frame));
    m->ImageConverted = 0;
    m->SurfaceConverted = 0;
    SetMovieWake(m->Wake);
    return 0;
}

int TheoraConvertFrame(TheoraMovie* m, int toImage, int toSurface) {
    const int wantSurface = toSurface && !m->SurfaceConverted && m->YuvSurface != nullptr;
    const int wantImage = toImage && !m->ImageConverted;
    if (!wantSurface && !wantImage) return 0;
    const TheoraStockEntry* e = nullptr;
    for (;;) {
        while (m->ThreadState.load() == THEORA_SEEKING || m->SeekRequest.load()) {
            if (m->ThreadState.load() == THEORA_ENDED) return 0;
            MovieThreadSleep(1);
        }
        if (m->ThreadState.load() == THEORA_ENDED) return 0;
        e = FindStock(m, m->DisplayFrame.load());
        if (e != nullptr) break;
        if (m->Stalled.load()) return 0;
        MovieThreadSleep(0);
    }
    if (wantSurface) ConvertToSurface(m, e);
    if (wantImage) ConvertToImage(m, e);
    return (wantSurface && m->SurfaceConverted) || (wantImage && m->ImageConverted) ? 1 : 0;
}

int TheoraGetInfo(TheoraMovie* m, TheoraMovieInfo* info) {
    info->FramesPerSecond = static_cast<double>(m->Info.fps_numerator) / static_cast<double>(m->Info.fps_denominator);
    info->FrameCount = static_cast<int>(m->FrameCount);
    info->Width = static_cast<int>(m->Info.width);
    info->Height = static_cast<int>(m->Info.height);
    return 0;
}

int TheoraGetFrameNumber(TheoraMovie* m) { return m->DisplayFrame.load(); }
GraphImage* TheoraGetFrameImage(TheoraMovie* m) { return &m->FrameImage; }
void* TheoraGetYuvSurface(TheoraMovie* m) { return m->YuvSurface; }

int TheoraCreateYuvSurface(TheoraMovie* m) {
    if (m->YuvSurface != nullptr) g_DisplayDriver.ReleaseSurface(m->YuvSurface);
    m->YuvSurface = nullptr;
    m->YuvFourCC = 0;
    void* object = g_ScreenState.DirectDrawObject;
    if (object == nullptr) return 0;
    static const uint32_t kOrder[3] = {kFourCCYV12, kFourCCYUY2, kFourCCUYVY};
    for (uint32_t fourCC : kOrder) {
        void* surface = nullptr;
        if (g_MovieDriver.CreateFourCCSurface(object, static_cast<int>(m->Info.width), static_cast<int>(m->Info.height),
                                              fourCC, &surface) == 0 &&
            surface != nullptr) {
            m->YuvSurface = surface;
            m->YuvFourCC = fourCC;
            break;
        }
    }
    return 0;
}
