// The Ogg Theora movie decoder: TheoraMovie, one per open Theora movie, with its page index, its
// decode-ahead thread and the stock of decoded frames ahead of the frame on show; conversion of the
// frame on show to a 32-bit image or a DirectDraw YUV surface; the YUV-to-RGB tables (g_YuvTables,
// built by InitYuvTables at library start). Called by the movie handles, the graph frame transfers
// and library start-up.
//
// The consumer (the game's thread) and the decode thread share the request flags, the thread
// state, the stalled flag, the display frame and the stock entries' valid flags and frame numbers,
// nothing else: the consumer writes the requests and the display frame, the thread the state, the
// stalled flag and the stock. A stock entry changes hands through its valid flag, set after its
// planes are written. With its stock full the thread waits on its wake-up signal, which the
// consumer sets whenever it moves the display frame or makes a request, so an idle movie costs no
// processor time.
// The thread allocates through tracked memory, which guards itself with the library's core lock,
// and reads the file through the file-access table, whose archive reader serialises the reads of
// files that share one archive with the game's thread.
#pragma once

#include <ogg/ogg.h>
#include <theora/theora.h>

#include <atomic>
#include <cstdint>

#include "file/file_access.h"
#include "image/color_data.h"

// Thread states.
enum TheoraThreadState {
    THEORA_STOCK_FULL = 0,
    THEORA_DECODING = 1,
    THEORA_SEEKING = 2,
    THEORA_ENDED = 3,
    THEORA_PAUSED = 4,
};

// One page that completes at least one video packet.
struct TheoraPageEntry {
    int Offset;      // file offset of the page (the first entry's is 0, the start of the file)
    int FirstFrame;  // number of the first frame completed in the page
    int KeyFrame;    // 1 when a keyframe packet completes in the page
    int FrameCount;  // frames completed in the page
};

// One decoded frame of the stock. Planes are top row first, |stride| x height bytes each.
struct TheoraStockEntry {
    std::atomic<int> Valid;
    // Atomic too: the consumer's search compares the numbers of all valid entries, and the thread
    // may drop one of those outside its window and stock another frame in it meanwhile.
    std::atomic<int> FrameNumber;
    uint8_t* Y;
    uint8_t* U;
    uint8_t* V;
    int YWidth, YHeight, YStride;
    int UvWidth, UvHeight, UvStride;
};

struct TheoraMovie {
    std::atomic<int> ThreadState;
    std::atomic<int> PauseRequest;
    std::atomic<int> EndRequest;
    std::atomic<int> SeekRequest;
    std::atomic<int> SeekTarget;
    std::atomic<int> Stalled;  // decoding ran out of data; cleared by a seek
    void* Thread;
    uint32_t ThreadId;
    void* Wake;  // wake-up signal of the thread (movie_thread.h); null: it polls with short sleeps

    FileAccessTable Files;  // the thread reads, seeks and tests the end through this copy
    FileHandle File;

    ogg_sync_state Sync;
    ogg_page Page;
    ogg_stream_state Stream;  // the Theora stream
    ogg_packet Packet;
    theora_info Info;
    theora_comment Comment;
    theora_state Decoder;
    int DecoderStarted;  // theora_decode_init succeeded
    int SerialNo;

    TheoraPageEntry* Pages;
    int PageCount;
    int PageCapacity;
    uint8_t* KeyFrames;  // one flag per frame
    int KeyFrameCapacity;
    int64_t FrameCount;

    std::atomic<int> DisplayFrame;  // the frame on show; -1 until the first seek
    int DecodePos;                  // the frame number the decoder's picture is stocked as
    int HeaderCount;

    TheoraStockEntry* Stock;
    int StockSize;

    GraphImage FrameImage;  // XRGB 32-bit, theora_info's width x height
    void* YuvSurface;       // video-memory surface of the display driver, or null
    uint32_t YuvFourCC;

    int ImageConverted;
    int SurfaceConverted;
};

struct TheoraMovieInfo {
    double FramesPerSecond;
    int FrameCount;
    int Width;
    int Height;
};

// 14-bit fixed-point BT.601 tables and the clamp table indexed by value + 512.
struct YuvTables {
    uint8_t Clamp[1280];
    int RFromV[256];
    int GFromU[256];
    int GFromV[256];
    int BFromU[256];
    int Y[256];
};
extern YuvTables g_YuvTables;

constexpr uint32_t kFourCCYV12 = 0x32315659;  // 'Y','V','1','2'
constexpr uint32_t kFourCCYUY2 = 0x32595559;  // 'Y','U','Y','2'
constexpr uint32_t kFourCCUYVY = 0x59565955;  // 'U','Y','V','Y'

int InitYuvTables();

// A movie over an open file of the given table, or null (the file then stays open for the caller).
TheoraMovie* TheoraOpen(const FileAccessTable* table, FileHandle file, int stockSize);
int TheoraClose(TheoraMovie* movie);
int TheoraSeekFrame(TheoraMovie* movie, int frame);
int TheoraAdvanceFrame(TheoraMovie* movie, int n);
// 1 when it converted, 0 when there was nothing to do or no frame could be had. Only 4:2:0 frames
// go into the YUV surface: for others the surface stays unconverted and the image is the frame.
int TheoraConvertFrame(TheoraMovie* movie, int toImage, int toSurface);
int TheoraGetInfo(TheoraMovie* movie, TheoraMovieInfo* info);
int TheoraGetFrameNumber(TheoraMovie* movie);
GraphImage* TheoraGetFrameImage(TheoraMovie* movie);
void* TheoraGetYuvSurface(TheoraMovie* movie);
// Re-creates the YUV surface (after a device loss, or when locking it failed).
int TheoraCreateYuvSurface(TheoraMovie* movie);
