// Streams: a handle plus six operations, so that image loaders, sound decoders and movies read a
// file and a memory image with the same code. Owns the two StreamFuncs instances (files, memory
// blocks) and the memory streams. Library start-up fills the instances (InitStreamFuncs);
// GetFileStreamFuncs / GetMemStreamFuncs in base hand them out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file/file_access.h"

// A file handle of the file-access table, or a memory stream.
typedef intptr_t StreamHandle;

struct StreamFuncs {
    int (*Tell)(StreamHandle handle);
    int (*Seek)(StreamHandle handle, int offset, int origin);  // 0
    int (*Read)(void* buffer, size_t size, size_t count, StreamHandle handle);  // elements read
    int (*Eof)(StreamHandle handle);        // non-zero at the end (files -1, memory 1)
    int (*IdleCheck)(StreamHandle handle);  // non-zero when ready
    int (*Close)(StreamHandle handle);
};

// What a loader is given: its own copy of a table and the stream's handle. The creator owns closing.
struct DataStream {
    StreamFuncs Funcs;
    StreamHandle Handle;
};

extern StreamFuncs g_FileStreamFuncs;  // FileTell, FileSeek, FileRead, FileEof, FileIdleCheck, FileClose
extern StreamFuncs g_MemStreamFuncs;   // the memory-stream operations below
// Fills both instances; called once during library start-up.
void InitStreamFuncs();

// A read position over a caller's block (not owned; it must outlive the stream).
struct MemStream {
    uint8_t* Data;  // written only by WriteMemStream
    int Size;
    int Position;  // 0..Size
    int EndFlag;   // 1 once a read was made at the end; a seek clears it
};

// A new stream at position 0 (its handle is a MemStream pointer); 0 when memory is short.
StreamHandle OpenMemStream(const void* data, int size);
int CloseMemStream(StreamHandle stream);  // frees the record, not the data; 0
int TellMemStream(StreamHandle stream);
int SeekMemStream(StreamHandle stream, int offset, int origin);  // clamped to 0..size; 0
int ReadMemStream(void* buffer, size_t size, size_t count, StreamHandle stream);
int WriteMemStream(const void* buffer, size_t size, size_t count, StreamHandle stream);
int IsMemStreamEof(StreamHandle stream);   // the end flag (1)
int IsMemStreamIdle(StreamHandle stream);  // always 1
