// Test-side QVA archive writer: builds archive images from a list of files (and empty folders),
// packing files with a greedy LZ coder. Not part of the library; tests, fuzz seeds and benchmarks
// use it to make archives whose content they know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct QvaWriterItem {
    std::string Path;  // "SUB/Name.txt"; "/" separates folders; names keep their letter case
    std::vector<uint8_t> Data;
    bool Folder = false;  // an (empty) folder entry; folders on file paths are made implicitly
    bool Packed = true;   // version 2 and later: pack the data (else stored)
    uint64_t CreationTime = 0;   // FILETIME
    uint64_t LastWriteTime = 0;  // FILETIME
};

struct QvaWriterOptions {
    int Version = 2;
    bool SecondKey = false;        // scramble with the fallback key
    const char* KeyText = nullptr;  // a key text (the reader never uses one)
};

std::vector<uint8_t> QvaBuildArchive(const std::vector<QvaWriterItem>& items, const QvaWriterOptions& options = {});
// The items of a folder on the disk, read through the plain file set (so names keep the system's
// code page): every file and folder below it, in the order the system lists them. Times are 0.
std::vector<QvaWriterItem> QvaItemsFromFolder(const std::string& folder);

// One packed block: the 9-byte header (decoded size, packed size, escape byte) and the code stream.
std::vector<uint8_t> QvaPack(const uint8_t* data, size_t size);
// The search name and check of a name entry, written independently of the reader.
void QvaWriterSearchName(const std::string& name, std::vector<uint8_t>* searchName, uint16_t* check);
