// The archive-aware file set: path resolution to QVA archives, the shared archive table, files
// inside archives (decoded whole at open, or read in place when stored) and find over archive
// folders. Owns g_QvaState. Called through the file-access table; InitFileAccess / TermFileAccess
// from library start-up and shut-down. Archive bytes are untrusted: the whole table block is
// checked when an archive is opened, so later lookups only ever touch checked records.
//
// Threads: everything here runs on the game's thread except the reads, seeks and polls of files
// already open, which a movie's decode thread makes too. What those share with other files of
// the same archive, the archive file with its position and request, and a pending whole-image
// read, is used under the archive's lock.
#include "file/qva_archive.h"

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "file/raw_file.h"

namespace {

struct QvaArchive {
    QvaHeader Header;
    FileHandle File;    // the archive's RawFile (worker, asynchronous); 0 in whole-image mode
    uint32_t FileSize;  // taken at open; every range is checked against it
    uint8_t* Table;     // the descrambled table block
    uint32_t EntrySize;
    uint32_t CurrentDir;  // directory record offset; the root between operations
    uint8_t Key[kQvaKeySize];
    // Whole-image mode: the whole archive file, descrambled, read once at open.
    int ImageMode;
    uint8_t* Image;  // FileSize bytes
    int ImageReadPending;  // the read into Image has not been waited for yet
    FileHandle ImageFile;  // the RawFile while that read is pending
    // Held by whoever uses File or the image read: a movie's decode thread reads its file while
    // the game's thread reads other files of the same archive (the movie's sound track, say).
    void* Lock;
};

struct QvaArchiveEntry {
    int RefCount;
    QvaArchive Archive;
    char Path[kQvaPathMax];
};

struct QvaInnerFile {
    QvaArchive* Archive;
    uint32_t Entry;  // offset of the file entry in the file table
    uint32_t Size;
    uint32_t DataPos;     // file offset of the data
    uint32_t PackedSize;  // kQvaStored for a stored file
    uint8_t* Decoded;     // the whole decoded file (packed files)
    uint8_t* Packed;      // only while an asynchronous read of it is pending
    int EndFlag;
    uint32_t Position;
    int Async;
    int Pending;  // 0 none, 1 packed read pending, 2 stored read pending
    int Failed;   // the packed block did not decode once its asynchronous read had arrived
    uint32_t PendingOffset;
    uint8_t* PendingDest;
    uint32_t PendingLength;
};

struct QvaOpenRecord {
    int InArchive;
    FileHandle Raw;
    int ArchiveIndex;
    QvaInnerFile Inner;
};

struct QvaFindState {
    QvaArchive* Archive;
    char Pattern[260];
    uint32_t Dir;
    uint32_t NextIndex;
};

struct QvaFindRecord {
    int InArchive;
    int ArchiveIndex;
    FindHandle Raw;
    QvaFindState* State;
};

struct QvaState {
    QvaArchiveEntry* Archives[kQvaArchiveMax];
    int ArchiveCount;
    QvaOpenRecord* Files[kQvaOpenFileMax];
    int FileCount;
    char Extension[64];  // empty: "QVA"
    int ExtensionLength;
    int KeyTextFlag;
    char KeyText[16];
    int ImageMode;  // 0 archives read in place, 1 whole image, 2 whole image read asynchronously
    int CacheIndex;
    char CachePath[kQvaPathMax];
    int CachePrefixLength;
};

}  // namespace

static QvaState g_QvaState;

constexpr uint32_t kHandleTag = 0xF0000000u;
constexpr uint32_t kQvaBlockMax = 0x7FFFFFF0u;

static bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Holds an archive's lock for a scope.
class ArchiveLockGuard {
public:
    explicit ArchiveLockGuard(const QvaArchive* a) : lock_(a->Lock) { EnterRawFileLock(lock_); }
    ~ArchiveLockGuard() { LeaveRawFileLock(lock_); }
    ArchiveLockGuard(const ArchiveLockGuard&) = delete;
    ArchiveLockGuard& operator=(const ArchiveLockGuard&) = delete;

private:
    void* lock_;
};

// ---------------------------------------------------------------------------------------------
// Reading the archive file

// Reads length bytes at the file's position and descrambles them with the phase (-1: the position
// before the read). Waits for the worker; false when the file did not hold the bytes.
static bool QvaReadDescrambled(void* buffer, uint32_t length, FileHandle file, const uint8_t* key, int64_t phase) {
    if (phase < 0) phase = RawFileTell(file);
    if (length == 0) return true;
    const int got = RawFileRead(buffer, 1, length, file);
    while (!RawFileIdleCheck(file)) RawFileYield(0);
    if (got != static_cast<int>(length)) return false;
    QvaDescramble(buffer, length, static_cast<uint32_t>(phase), key);
    return true;
}

int QvaReadComplemented(void* buffer, uint32_t length, FileHandle file) {
    if (length == 0) return 0;
    const int got = RawFileRead(buffer, 1, length, file);
    while (!RawFileIdleCheck(file)) RawFileYield(0);
    if (got != static_cast<int>(length)) return -1;
    QvaComplementBytes(buffer, length);
    return 0;
}

static const uint8_t* DirRecord(const QvaArchive* a, uint32_t dir) { return a->Table + a->Header.DirTableOffset + dir; }
static const uint8_t* FileEntry(const QvaArchive* a, uint32_t entry) { return a->Table + a->Header.FileTableOffset + entry; }
static uint32_t DirParent(const QvaArchive* a, uint32_t dir) { return QvaGetU32(DirRecord(a, dir) + 4); }
static uint32_t DirCount(const QvaArchive* a, uint32_t dir) { return QvaGetU32(DirRecord(a, dir) + 8); }
static uint32_t DirFirst(const QvaArchive* a, uint32_t dir) { return QvaGetU32(DirRecord(a, dir) + 12); }
static uint32_t EntryOf(const QvaArchive* a, uint32_t dir, uint32_t i) { return DirFirst(a, dir) + i * a->EntrySize; }
static bool EntryIsDir(const QvaArchive* a, uint32_t entry) { return (QvaGetU32(FileEntry(a, entry) + 4) & kQvaAttrDirectory) != 0; }
static uint32_t EntryData(const QvaArchive* a, uint32_t entry) { return QvaGetU32(FileEntry(a, entry) + 32); }
static uint32_t EntrySizeField(const QvaArchive* a, uint32_t entry) { return QvaGetU32(FileEntry(a, entry) + 36); }
static uint32_t EntryPacked(const QvaArchive* a, uint32_t entry) {
    return a->Header.Version >= 2 ? QvaGetU32(FileEntry(a, entry) + 40) : kQvaStored;
}
static const uint8_t* EntryName(const QvaArchive* a, uint32_t entry) { return a->Table + QvaGetU32(FileEntry(a, entry)); }
static const char* EntryStoredName(const QvaArchive* a, uint32_t entry) {
    const uint8_t* n = EntryName(a, entry);
    return reinterpret_cast<const char*>(n + 4 + 4u * QvaGetU16(n));
}

// The decoded size a packed block of this size can claim: the densest code, a match that reuses the
// previous distance, spends 3 bytes (escape, code, length byte) on at most 8195 bytes. A larger claim
// is refused before anything is allocated for it.
static bool PlausibleDecodedSize(uint32_t decoded, uint32_t packed) {
    const uint64_t body = packed - kQvaPackedHeaderSize;
    return static_cast<uint64_t>(decoded) <= (body / 3 + 1) * kQvaMaxMatch;
}

static int BadArchive(const char* path, const char* what) {
    return AddLogTextF("QVA アーカイブ %s が壊れています (%s)\n", path, what);
}

// Checks every record reachable from the root against the table block and the file: directory
// records, entry lists, names, data ranges, parent links (each folder's parent is the folder that
// lists it, so the chain always ends at the root) and cycles (each folder is reached once).
static int ValidateArchive(QvaArchive* a, const char* path) {
    const QvaHeader& h = a->Header;
    const uint64_t tableSize = h.TableSize;
    if (h.FileTableOffset > tableSize || h.DirTableOffset > tableSize) return BadArchive(path, "テーブル位置");
    const uint64_t dirBytes = tableSize - h.DirTableOffset;
    const uint64_t fileBytes = tableSize - h.FileTableOffset;
    if (dirBytes < kQvaDirRecordSize) return BadArchive(path, "ルートフォルダ");
    if (DirParent(a, 0) != kQvaNoParent) return BadArchive(path, "ルートフォルダ");

    // One bit per possible record start in the directory table, and a stack of folders to visit.
    const uint32_t records = static_cast<uint32_t>(dirBytes);
    uint8_t* visited = static_cast<uint8_t*>(LibraryCalloc(static_cast<int>(records / 8 + 1)));
    // Every folder but the root is pushed for an entry, and entries are bounded by the budget below.
    uint32_t* stack = static_cast<uint32_t*>(
        LibraryAlloc(static_cast<int>((fileBytes / a->EntrySize + 2) * sizeof(uint32_t))));
    if (!visited || !stack) {
        TrackedFree(visited);
        TrackedFree(stack);
        return AddLogTextF("QVA アーカイブ %s の検査用メモリの確保に失敗しました\n", path);
    }
    // Entries of a well-formed archive appear in one list each, so no archive holds more entry visits than
    // its file table has room for; more means lists that overlap without end.
    uint64_t entryBudget = fileBytes / a->EntrySize;
    int64_t lastNul = static_cast<int64_t>(tableSize) - 1;  // the block's last zero byte; -1 when none
    while (lastNul >= 0 && a->Table[lastNul] != 0) --lastNul;
    const char* fault = nullptr;
    uint32_t depth = 0;
    stack[depth++] = 0;
    visited[0] |= 1;
    while (depth > 0 && !fault) {
        const uint32_t dir = stack[--depth];
        const uint64_t count = DirCount(a, dir);
        const uint64_t first = DirFirst(a, dir);
        if (first + count * a->EntrySize > fileBytes) {
            fault = "エントリ範囲";
            break;
        }
        if (count > entryBudget) {
            fault = "エントリ数";
            break;
        }
        entryBudget -= count;
        for (uint32_t i = 0; i < count && !fault; ++i) {
            const uint32_t e = EntryOf(a, dir, i);
            const uint64_t nameOff = QvaGetU32(FileEntry(a, e));
            if (nameOff + 4 > tableSize) {
                fault = "名前";
                break;
            }
            const uint64_t words = QvaGetU16(a->Table + nameOff);
            const uint64_t stored = nameOff + 4 + words * 4;
            if (words == 0 || words * 4 > kQvaSearchNameMax || stored >= tableSize || a->Table[stored - 1] != 0) {
                fault = "名前";
                break;
            }
            // Entries may share name bytes, so scanning each stored name to its NUL could cost the
            // table size once per entry; a NUL anywhere from the name on is what ends it.
            if (static_cast<int64_t>(stored) > lastNul) {
                fault = "名前";
                break;
            }
            if (EntryIsDir(a, e)) {
                const uint64_t child = EntryData(a, e);
                if (child + kQvaDirRecordSize > dirBytes) {
                    fault = "フォルダ";
                } else if (DirParent(a, static_cast<uint32_t>(child)) != dir) {
                    fault = "親フォルダ";
                } else if (visited[child / 8] & (1u << (child % 8))) {
                    fault = "フォルダの循環";
                } else {
                    visited[child / 8] |= static_cast<uint8_t>(1u << (child % 8));
                    stack[depth++] = static_cast<uint32_t>(child);
                }
                continue;
            }
            const uint64_t size = EntrySizeField(a, e);
            const uint32_t packed = EntryPacked(a, e);
            const uint64_t start = static_cast<uint64_t>(h.DataOffset) + EntryData(a, e);
            if (size > kQvaBlockMax || (packed != kQvaStored && packed > kQvaBlockMax)) {
                fault = "ファイルサイズ";
            } else if (packed == kQvaStored) {
                if (start + size > a->FileSize) fault = "データ範囲";
            } else if (packed < kQvaPackedHeaderSize || start + packed > a->FileSize ||
                       !PlausibleDecodedSize(static_cast<uint32_t>(size), packed)) {
                fault = "圧縮データ範囲";
            }
        }
    }
    TrackedFree(visited);
    TrackedFree(stack);
    if (fault) return BadArchive(path, fault);
    return 0;
}

// Waits for the read of a whole image and descrambles it. Every operation on an archive in
// whole-image mode calls this first.
static void QvaFinishImageRead(QvaArchive* a) {
    ArchiveLockGuard guard(a);
    if (!a->ImageReadPending) return;
    while (!RawFileIdleCheck(a->ImageFile)) RawFileYield(0);
    QvaDescramble(a->Image, a->FileSize, 0, a->Key);
    RawFileClose(a->ImageFile);
    a->ImageFile = 0;
    a->ImageReadPending = 0;
}

static void QvaCloseArchive(QvaArchive* a) {
    QvaFinishImageRead(a);
    if (a->File) RawFileClose(a->File);
    TrackedFree(a->Table);
    TrackedFree(a->Image);
    CloseRawFileLock(a->Lock);
    MemFill(a, 0, sizeof *a);
}

static bool ReadHeader(QvaArchive* a, const uint8_t* key) {
    uint8_t bytes[kQvaHeaderSize];
    RawFileSeek(a->File, 0, 0);
    if (!QvaReadDescrambled(bytes, kQvaHeaderSize, a->File, key, 0)) return false;
    QvaParseHeader(bytes, &a->Header);
    return a->Header.Magic[0] == 'Q' && a->Header.Magic[1] == 'V';
}

static int QvaOpenStreamed(QvaArchive* a, const char* path, const char* keyText) {
    MemFill(a, 0, sizeof *a);
    a->File = RawFileOpen(path, 0, 1, 1);
    if (!a->File) return -1;
    a->FileSize = RawFileSize(a->File);
    QvaMakeKey(keyText, a->Key);
    if (a->FileSize < kQvaHeaderSize) {
        BadArchive(path, "ヘッダ");
        QvaCloseArchive(a);
        return -1;
    }
    if (!ReadHeader(a, a->Key)) {
        QvaMakeSecondKey(a->Key);
        if (!ReadHeader(a, a->Key)) {
            BadArchive(path, "ヘッダ");
            QvaCloseArchive(a);
            return -1;
        }
    }
    const QvaHeader& h = a->Header;
    if (h.Version > kQvaMaxVersion) {
        AddLogTextF("QVA アーカイブ %s のバージョン %d は読めません\n", path, h.Version);
        QvaCloseArchive(a);
        return -1;
    }
    a->EntrySize = QvaFileEntrySize(h.Version);
    // Blocks are allocated with an int size: nothing of 2 GB or more is taken from an archive.
    if (static_cast<uint64_t>(h.TableOffset) + h.TableSize > a->FileSize || h.TableSize == 0 || h.TableSize > kQvaBlockMax) {
        BadArchive(path, "テーブル範囲");
        QvaCloseArchive(a);
        return -1;
    }
    a->Table = static_cast<uint8_t*>(LibraryAlloc(static_cast<int>(h.TableSize)));
    if (!a->Table) {
        AddLogTextF("QVA アーカイブ %s のテーブル用メモリの確保に失敗しました\n", path);
        QvaCloseArchive(a);
        return -1;
    }
    RawFileSeek(a->File, static_cast<int>(h.TableOffset), 0);
    if (!QvaReadDescrambled(a->Table, h.TableSize, a->File, a->Key, h.TableOffset) || ValidateArchive(a, path) != 0) {
        QvaCloseArchive(a);
        return -1;
    }
    a->CurrentDir = 0;
    return 0;
}

// As the streamed open, and then the whole archive file is read into one block (the image) and the
// archive file is closed. Asynchronously, the read completes at the archive's next operation.
static int QvaOpenImage(QvaArchive* a, const char* path, const char* keyText, int async) {
    if (QvaOpenStreamed(a, path, keyText) != 0) return -1;
    if (a->FileSize > kQvaBlockMax) {
        BadArchive(path, "ファイルサイズ");
        QvaCloseArchive(a);
        return -1;
    }
    // Cleared, so that a file that shrank under the reader shows zeros rather than old memory.
    a->Image = static_cast<uint8_t*>(LibraryCalloc(static_cast<int>(a->FileSize ? a->FileSize : 1)));
    if (!a->Image) {
        AddLogTextF("QVA アーカイブ %s の読み込み用メモリの確保に失敗しました\n", path);
        QvaCloseArchive(a);
        return -1;
    }
    a->ImageMode = 1;
    a->ImageFile = a->File;
    a->File = 0;
    RawFileSeek(a->ImageFile, 0, 0);
    RawFileRead(a->Image, 1, a->FileSize, a->ImageFile);
    a->ImageReadPending = 1;
    if (!async) QvaFinishImageRead(a);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The archive table

static int QvaSweepArchives() {
    for (int i = 0; i < kQvaArchiveMax; ++i) {
        QvaArchiveEntry* e = g_QvaState.Archives[i];
        if (!e || e->RefCount > 0) continue;
        QvaCloseArchive(&e->Archive);
        TrackedFree(e);
        g_QvaState.Archives[i] = nullptr;
        --g_QvaState.ArchiveCount;
        if (g_QvaState.CacheIndex == i) g_QvaState.CachePath[0] = '\0';
    }
    return 0;
}

static int QvaOpenArchive(const char* path, int hint) {
    QvaArchiveEntry** table = g_QvaState.Archives;
    if (hint >= 0 && hint < kQvaArchiveMax && table[hint] && StrCompare(table[hint]->Path, path) == 0) {
        ++table[hint]->RefCount;
        return hint;
    }
    for (int i = 0; i < kQvaArchiveMax; ++i) {
        if (table[i] && StrCompare(table[i]->Path, path) == 0) {
            ++table[i]->RefCount;
            return i;
        }
    }
    if (g_QvaState.ArchiveCount >= kQvaArchiveMax) {
        QvaSweepArchives();
        if (g_QvaState.ArchiveCount >= kQvaArchiveMax) return -1;
    }
    QvaArchive archive;
    const char* keyText = g_QvaState.KeyTextFlag ? g_QvaState.KeyText : nullptr;
    const int opened = g_QvaState.ImageMode ? QvaOpenImage(&archive, path, keyText, g_QvaState.ImageMode == 2)
                                            : QvaOpenStreamed(&archive, path, keyText);
    if (opened != 0) return -1;
    archive.Lock = CreateRawFileLock();
    QvaArchiveEntry* entry = static_cast<QvaArchiveEntry*>(LibraryAlloc(sizeof(QvaArchiveEntry)));
    if (!archive.Lock || !entry) {
        TrackedFree(entry);
        QvaCloseArchive(&archive);
        return -1;
    }
    int index = 0;
    while (table[index]) ++index;
    entry->RefCount = 1;
    entry->Archive = archive;
    StrCopy(entry->Path, path);
    table[index] = entry;
    ++g_QvaState.ArchiveCount;
    return index;
}

static int QvaReleaseArchive(int index) {
    if (index < 0 || index >= kQvaArchiveMax || !g_QvaState.Archives[index] || g_QvaState.Archives[index]->RefCount == 0) {
        return -1;
    }
    return --g_QvaState.Archives[index]->RefCount;
}

int QvaFindArchiveIndex(const char* archivePath) {
    for (int i = 0; i < kQvaArchiveMax; ++i) {
        const QvaArchiveEntry* e = g_QvaState.Archives[i];
        if (e && StrCompare(e->Path, archivePath) == 0) return i;
    }
    return -1;
}

int QvaArchiveRefCount(const char* archivePath) {
    const int index = QvaFindArchiveIndex(archivePath);
    return index < 0 ? -1 : g_QvaState.Archives[index]->RefCount;
}

int SetQvaArchiveExtension(const char* extension) {
    const size_t length = extension ? StrLength(extension) : 0;
    if (length >= sizeof g_QvaState.Extension) return -1;
    StrCopy(g_QvaState.Extension, length ? extension : "");
    g_QvaState.ExtensionLength = static_cast<int>(length);
    g_QvaState.CachePath[0] = '\0';  // the remembered archive has the old extension
    return 0;
}

int SetQvaKeyText(const char* keyText) {
    g_QvaState.KeyTextFlag = keyText && keyText[0] != '\0' ? 1 : 0;
    StrCopy(g_QvaState.KeyText, g_QvaState.KeyTextFlag ? keyText : "");
    return 0;
}

int SetQvaWholeImageMode(int mode) {
    if (mode < 0 || mode > 2) return -1;
    g_QvaState.ImageMode = mode;
    return 0;
}

int QvaOpenArchiveCount() { return g_QvaState.ArchiveCount; }

int InitFileAccess() {
    // A start-up after an earlier one finds the files that program left open: they keep their
    // records and their archives (with the archives' worker threads), so their handles stay good.
    // Archives nothing refers to are closed; the settings and the cache start over.
    QvaSweepArchives();
    QvaState& s = g_QvaState;
    MemFill(s.Extension, 0, sizeof s.Extension);
    s.ExtensionLength = 0;
    s.KeyTextFlag = 0;
    MemFill(s.KeyText, 0, sizeof s.KeyText);
    s.ImageMode = 0;
    s.CacheIndex = -1;
    MemFill(s.CachePath, 0, sizeof s.CachePath);
    s.CachePrefixLength = 0;
    return 0;
}

int TermFileAccess() { return QvaSweepArchives(); }

// ---------------------------------------------------------------------------------------------
// Paths

// Position of the last separator ("\\", "/", and ":" when withColon) in s, stepping over
// double-byte characters; -1 when none.
static int LastSeparator(const char* s, bool withColon) {
    int last = -1;
    for (int i = 0; s[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (IsSjisLead(c) && s[i + 1] != '\0') {
            ++i;
        } else if (IsSeparator(s[i]) || (withColon && c == ':')) {
            last = i;
        }
    }
    return last;
}

// MakeFullPath into out (outSize bytes), collecting each component in component (componentSize
// bytes).
static int BuildFullPath(const char* path, char* out, size_t outSize, char* component, size_t componentSize) {
    char current[260];
    if (!RawFileCurrentDirectory(current, sizeof current)) current[0] = '\0';
    StrToUpper(current);
    if (!path) {
        if (StrLength(current) >= outSize) return -1;
        StrCopy(out, outSize, current);
        return 0;
    }
    size_t n = 0;
    auto append = [&](const char* s, size_t len) {
        if (n + len >= outSize) return false;
        MemCopy(out + n, s, len);
        n += len;
        out[n] = '\0';
        return true;
    };
    out[0] = '\0';
    const char* p = path;
    if ((p[0] == '\\' && p[1] == '\\') || (p[0] == '/' && p[1] == '/')) {
        append("\\", 1);
        p += 2;
    } else if (IsSeparator(p[0])) {
        if (current[0] != '\0' && current[1] == ':') append(current, 2);
        p += 1;
    } else if (p[0] != '\0' && p[1] == ':') {
        char drive[2] = {p[0], ':'};
        if (drive[0] >= 'a' && drive[0] <= 'z') drive[0] = static_cast<char>(drive[0] - 'a' + 'A');
        append(drive, 2);
        p += 2;
        if (IsSeparator(*p)) ++p;
    } else {
        // Without its trailing separators; the second byte 0x5C of a double-byte character is none.
        size_t length = StrLength(current);
        while (length > 0 && LastSeparator(current, false) == static_cast<int>(length) - 1) current[--length] = '\0';
        if (!append(current, length)) return -1;
    }
    size_t c = 0;
    for (;; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (ch != '\0' && !IsSeparator(*p)) {
            if (c + 2 >= componentSize) return -1;
            if (IsSjisLead(ch) && p[1] != '\0') {
                component[c++] = *p++;
                component[c++] = *p;
            } else {
                component[c++] = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
            }
            continue;
        }
        component[c] = '\0';
        if (ch == '\0') {
            if (c > 0 && (!append("\\", 1) || !append(component, c))) return -1;
            return 0;
        }
        if (c == 0 || (c == 1 && component[0] == '.')) {
            // empty or ".": nothing to add
        } else if (c == 2 && component[0] == '.' && component[1] == '.') {
            const int cut = LastSeparator(out, true);
            if (cut >= 0 && out[cut] != ':') {
                n = static_cast<size_t>(cut);
                out[n] = '\0';
            }
        } else if (!append("\\", 1) || !append(component, c)) {
            return -1;
        }
        c = 0;
    }
}

int MakeFullPath(const char* path, char* out) {
    char component[kQvaPathMax];
    return BuildFullPath(path, out, kQvaPathMax, component, sizeof component);
}

// End of the component starting at s (a separator or the terminating NUL), over double-byte
// characters.
static const char* ComponentEnd(const char* s) {
    while (*s != '\0' && !IsSeparator(*s)) {
        if (IsSjisLead(static_cast<unsigned char>(*s)) && s[1] != '\0') ++s;
        ++s;
    }
    return s;
}

static const char* ArchiveExtension() { return g_QvaState.ExtensionLength > 0 ? g_QvaState.Extension : "QVA"; }

// The archive of the leftmost folder of full that is stored as one: its index, with one reference
// taken, and the part of full inside it; -1 when no folder is.
static int QvaFindArchivePrefix(const char* full, int* archiveIndex, const char** inner) {
    const int cached = g_QvaState.CachePrefixLength;
    if (g_QvaState.CachePath[0] != '\0' && cached > 0 && StrCompareN(full, g_QvaState.CachePath, static_cast<size_t>(cached)) == 0 &&
        IsSeparator(full[cached])) {
        const int index = QvaOpenArchive(g_QvaState.CachePath, g_QvaState.CacheIndex);
        if (index < 0) return -1;
        *archiveIndex = index;
        *inner = full + cached + 1;
        return 0;
    }
    const char* p = full;
    while (IsSeparator(*p)) ++p;  // a leading pair of backslashes stays in the prefix
    const size_t extension = StrLength(ArchiveExtension());
    char candidate[kQvaPathMax];
    for (;;) {
        const char* end = ComponentEnd(p);
        if (end == p || *end == '\0') return -1;
        const size_t prefix = static_cast<size_t>(end - full);
        // Archive paths fit the table's buffers: no longer prefix can name one.
        if (prefix + 1 + extension >= static_cast<size_t>(kQvaPathMax)) return -1;
        FormatString(candidate, "%.*s.%s", static_cast<int>(prefix), full, ArchiveExtension());
        const int index = QvaOpenArchive(candidate, -1);
        if (index >= 0) {
            g_QvaState.CacheIndex = index;
            StrCopy(g_QvaState.CachePath, candidate);
            g_QvaState.CachePrefixLength = static_cast<int>(prefix);
            *archiveIndex = index;
            *inner = end + 1;
            return 0;
        }
        p = end + 1;
    }
}

constexpr int kQvaPathTooLong = -2;

// 0 with one archive reference taken and the part of the path inside it, or -1 for a plain file.
// kQvaPathTooLong for a path inside an archive folder whose full path does not fit the archive's
// 256-byte path buffers: it cannot be looked up in the archive, and the disk is no place to look
// for it either.
static int QvaResolvePath(const char* path, int* archiveIndex, char* archivePath, char* innerPath) {
    char full[kQvaPathMax];
    const char* inner = nullptr;
    int index = -1;
    if (MakeFullPath(path, full) != 0) {
        // Whether it lies in an archive folder is still to be found: from the whole full path, which
        // is at most the working folder, a separator and the path itself.
        const size_t size = 260 + 1 + (path ? StrLength(path) : 0) + 1;
        char* block = static_cast<char*>(LibraryAlloc(static_cast<int>(2 * size)));
        if (!block) return kQvaPathTooLong;
        const int built = BuildFullPath(path, block, size, block + size, size);
        const int found = built == 0 ? QvaFindArchivePrefix(block, &index, &inner) : -1;
        TrackedFree(block);
        if (found != 0) return -1;
        QvaReleaseArchive(index);
        return kQvaPathTooLong;
    }
    if (QvaFindArchivePrefix(full, &index, &inner) != 0) return -1;
    *archiveIndex = index;
    if (archivePath) StrCopy(archivePath, kQvaPathMax, g_QvaState.Archives[index]->Path);
    if (innerPath) StrCopy(innerPath, kQvaPathMax, inner);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Lookups inside an archive

static bool NameMatches(const QvaArchive* a, uint32_t entry, const QvaNameKeyRecord* key) {
    const uint8_t* n = EntryName(a, entry);
    return key->Count != 0 && QvaGetU16(n) == key->Count && QvaGetU16(n + 2) == key->Check &&
           MemCompare(n + 4, key->Name, 4u * key->Count) == 0;
}

// The first entry of the folder with the wanted kind whose name matches; -1 when none.
static int64_t LookupEntry(const QvaArchive* a, uint32_t dir, const QvaNameKeyRecord* key, bool wantDir) {
    const uint32_t count = DirCount(a, dir);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t e = EntryOf(a, dir, i);
        if (EntryIsDir(a, e) == wantDir && NameMatches(a, e, key)) return e;
    }
    return -1;
}

static int QvaFindDir(QvaArchive* a, const QvaNameKeyRecord* key) {
    const int64_t e = LookupEntry(a, a->CurrentDir, key, true);
    if (e < 0) return -1;
    a->CurrentDir = EntryData(a, static_cast<uint32_t>(e));
    return 0;
}

static int QvaChangeDir(QvaArchive* a, const char* path) {
    QvaFinishImageRead(a);
    QvaNameKeyRecord key;
    if (StrCompare(path, ".") == 0) return 0;
    if ((IsSeparator(path[0]) && path[1] == '\0')) {
        a->CurrentDir = 0;
        return 0;
    }
    if (StrCompare(path, "..") == 0) {
        const uint32_t parent = DirParent(a, a->CurrentDir);
        if (parent == kQvaNoParent) return -1;
        a->CurrentDir = parent;
        return 0;
    }
    const char* p = path;
    while (*p != '\0') {
        if (IsSeparator(*p)) {
            a->CurrentDir = 0;
            ++p;
            continue;
        }
        int length = 0;
        QvaNameKey(p, &key, &length);
        if (QvaFindDir(a, &key) != 0) return -1;
        p += length;
        if (IsSeparator(*p)) ++p;
    }
    return 0;
}

static int64_t QvaFindFile(QvaArchive* a, const char* path) {
    QvaFinishImageRead(a);
    const uint32_t saved = a->CurrentDir;
    int64_t found = -1;
    const int split = LastSeparator(path, false);
    QvaNameKeyRecord key;
    if (split < 0) {
        QvaNameKey(path, &key, nullptr);
        found = LookupEntry(a, a->CurrentDir, &key, false);
    } else if (path[split + 1] != '\0') {
        char folder[kQvaPathMax];
        StrCopy(folder, static_cast<size_t>(split) + 2 < sizeof folder ? static_cast<size_t>(split) + 2 : sizeof folder, path);
        if (QvaChangeDir(a, folder) == 0) {
            QvaNameKey(path + split + 1, &key, nullptr);
            found = LookupEntry(a, a->CurrentDir, &key, false);
        }
    }
    a->CurrentDir = saved;
    return found;
}

// ---------------------------------------------------------------------------------------------
// Files inside an archive

static void FreeInnerBlocks(QvaInnerFile* f) {
    TrackedFree(f->Decoded);
    TrackedFree(f->Packed);
    f->Decoded = nullptr;
    f->Packed = nullptr;
}

static int UnpackFailed(const QvaInnerFile* f) {
    return AddLogTextF("QVA アーカイブ内のファイル %s の展開に失敗しました\n", EntryStoredName(f->Archive, f->Entry));
}

// Decodes a descrambled packed block (packedSize bytes) into the decoded block; a block that does
// not decode marks the file failed, with a log line.
static bool DecodePacked(QvaInnerFile* f, const uint8_t* packed) {
    const int64_t r = QvaDecode(packed, f->PackedSize, f->Decoded, f->Size);
    if (r != static_cast<int64_t>(f->Size)) {
        UnpackFailed(f);
        f->Size = 0;
        f->Failed = 1;
        return false;
    }
    return true;
}

// The checks of a packed block that need only its 9-byte header: the decoded size must be the
// entry's and the block no larger than the entry says.
static bool PackedHeaderFits(const QvaInnerFile* f, const uint8_t* header) {
    const uint32_t packed = QvaGetU32(header + 4);
    return QvaGetU32(header) == f->Size && packed >= kQvaPackedHeaderSize && packed <= f->PackedSize;
}

static int QvaInnerIdle(QvaInnerFile* f) {
    if (!f->Async || f->Pending == 0) return 1;
    ArchiveLockGuard guard(f->Archive);
    if (!RawFileIdleCheck(f->Archive->File)) return 0;
    if (f->Pending == 1) {
        QvaDescramble(f->Packed, f->PackedSize, f->PendingOffset, f->Archive->Key);
        DecodePacked(f, f->Packed);
        TrackedFree(f->Packed);
        f->Packed = nullptr;
    } else {
        QvaDescramble(f->PendingDest, f->PendingLength, f->PendingOffset, f->Archive->Key);
    }
    f->Pending = 0;
    return 1;
}

static void QvaCompletePending(QvaInnerFile* f) {
    while (!QvaInnerIdle(f)) RawFileYield(1);
}

static int QvaOpenFile(QvaInnerFile* f, QvaArchive* a, const char* innerPath, int async) {
    const int64_t entry = QvaFindFile(a, innerPath);
    if (entry < 0) return -1;
    MemFill(f, 0, sizeof *f);
    f->Archive = a;
    f->Entry = static_cast<uint32_t>(entry);
    f->Size = EntrySizeField(a, f->Entry);
    f->DataPos = a->Header.DataOffset + EntryData(a, f->Entry);
    f->PackedSize = EntryPacked(a, f->Entry);
    f->Async = async;
    if (f->PackedSize == kQvaStored) return 0;

    f->Decoded = static_cast<uint8_t*>(LibraryAlloc(static_cast<int>(f->Size ? f->Size : 1)));
    if (!f->Decoded) return AddLogTextF("QVA アーカイブ内のファイル %s を展開するメモリの確保に失敗しました\n", innerPath);
    if (a->ImageMode) {
        if (!DecodePacked(f, a->Image + f->DataPos)) {
            FreeInnerBlocks(f);
            return -1;
        }
        return 0;
    }
    f->Packed = static_cast<uint8_t*>(LibraryAlloc(static_cast<int>(f->PackedSize)));
    if (!f->Packed) {
        FreeInnerBlocks(f);
        return AddLogTextF("QVA アーカイブ内のファイル %s を展開するメモリの確保に失敗しました\n", innerPath);
    }
    f->PendingOffset = f->DataPos;
    ArchiveLockGuard guard(a);
    RawFileSeek(a->File, static_cast<int>(f->DataPos), 0);
    if (async) {
        // What the header alone shows is refused now; a stream that fails further in is reported by
        // the handle once its block has arrived.
        uint8_t header[kQvaPackedHeaderSize];
        if (!QvaReadDescrambled(header, kQvaPackedHeaderSize, a->File, a->Key, f->DataPos) || !PackedHeaderFits(f, header)) {
            UnpackFailed(f);
            FreeInnerBlocks(f);
            return -1;
        }
        RawFileSeek(a->File, static_cast<int>(f->DataPos), 0);
        RawFileRead(f->Packed, 1, f->PackedSize, a->File);
        f->Pending = 1;
        return 0;
    }
    const bool ok = QvaReadDescrambled(f->Packed, f->PackedSize, a->File, a->Key, f->DataPos) && DecodePacked(f, f->Packed);
    TrackedFree(f->Packed);
    f->Packed = nullptr;
    if (!ok) {
        FreeInnerBlocks(f);
        return -1;
    }
    return 0;
}

static uint32_t QvaInnerRead(QvaInnerFile* f, void* buffer, uint64_t length) {
    QvaCompletePending(f);
    if (f->EndFlag) return 0;
    if (f->Position >= f->Size) {
        f->EndFlag = 1;
        return 0;
    }
    const uint32_t n = static_cast<uint32_t>(length < f->Size - f->Position ? length : f->Size - f->Position);
    QvaFinishImageRead(f->Archive);
    if (f->Decoded) {
        MemCopy(buffer, f->Decoded + f->Position, n);
    } else if (f->Archive->ImageMode) {
        MemCopy(buffer, f->Archive->Image + f->DataPos + f->Position, n);
    } else {
        QvaArchive* a = f->Archive;
        ArchiveLockGuard guard(a);
        const uint32_t offset = f->DataPos + f->Position;
        if (static_cast<uint32_t>(RawFileTell(a->File)) != offset) RawFileSeek(a->File, static_cast<int>(offset), 0);
        if (f->Async) {
            RawFileRead(buffer, 1, n, a->File);
            f->Pending = 2;
            f->PendingDest = static_cast<uint8_t*>(buffer);
            f->PendingLength = n;
            f->PendingOffset = offset;
        } else if (!QvaReadDescrambled(buffer, n, a->File, a->Key, offset)) {
            // The archive file changed under us: what is there is not ours to hand out.
            MemFill(buffer, 0, n);
        }
    }
    f->EndFlag = 0;
    f->Position += n;
    return n;
}

static int QvaInnerSeek(QvaInnerFile* f, int offset, int origin) {
    QvaCompletePending(f);
    int64_t target = offset;
    if (origin == 1) target += f->Position;
    else if (origin == 2) target += f->Size;
    if (target < 0) target = 0;
    if (target > f->Size) target = f->Size;
    f->Position = static_cast<uint32_t>(target);
    f->EndFlag = 0;
    return 0;
}

static void QvaInnerClose(QvaInnerFile* f) {
    QvaCompletePending(f);
    FreeInnerBlocks(f);
}

// ---------------------------------------------------------------------------------------------
// The set's operations

static FileHandle HandleOf(uint32_t slot) { return static_cast<FileHandle>(static_cast<int32_t>(slot | kHandleTag)); }

// The slot of a handle this set gave out, or -1.
static int SlotOf(FileHandle handle) {
    const uint32_t slot = static_cast<uint32_t>(handle) & ~kHandleTag;
    if (slot >= static_cast<uint32_t>(kQvaOpenFileMax) || HandleOf(slot) != handle) return -1;
    return static_cast<int>(slot);
}

static QvaOpenRecord* RecordOf(FileHandle handle) {
    const int slot = SlotOf(handle);
    return slot < 0 ? nullptr : g_QvaState.Files[slot];
}

// A file in an archive whose packed block did not decode after an asynchronous open: its handle
// then answers every operation but the close like an invalid one, so that the failure is never
// taken for an empty file.
static bool InnerFailed(QvaOpenRecord* r) {
    if (!r->InArchive) return false;
    QvaCompletePending(&r->Inner);
    return r->Inner.Failed != 0;
}

FileHandle QvaFileOpen(const char* path, int useCache, int, int async) {
    if (g_QvaState.FileCount >= kQvaOpenFileMax) {
        AddLogText("同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    int slot = 0;
    while (g_QvaState.Files[slot]) ++slot;
    QvaOpenRecord* r = static_cast<QvaOpenRecord*>(LibraryCalloc(sizeof(QvaOpenRecord)));
    if (!r) {
        AddLogText("ファイルの情報を格納するメモリの確保に失敗しました\n");
        return 0;
    }
    char inner[kQvaPathMax];
    int index = -1;
    const int resolved = QvaResolvePath(path, &index, nullptr, inner);
    if (resolved == kQvaPathTooLong) {
        TrackedFree(r);
        AddLogText("ファイルのオープンに失敗しました\n");
        return 0;
    }
    if (resolved != 0) {
        r->Raw = RawFileOpen(path, useCache, 1, async);
        if (!r->Raw) {
            TrackedFree(r);
            return 0;
        }
    } else {
        if (QvaOpenFile(&r->Inner, &g_QvaState.Archives[index]->Archive, inner, async) != 0) {
            QvaReleaseArchive(index);
            TrackedFree(r);
            return 0;
        }
        r->InArchive = 1;
        r->ArchiveIndex = index;
    }
    g_QvaState.Files[slot] = r;
    ++g_QvaState.FileCount;
    return HandleOf(static_cast<uint32_t>(slot));
}

int QvaFileClose(FileHandle handle) {
    QvaOpenRecord* r = RecordOf(handle);
    if (!r) return -1;
    if (r->InArchive) {
        QvaReleaseArchive(r->ArchiveIndex);
        QvaInnerClose(&r->Inner);
    } else {
        RawFileClose(r->Raw);
    }
    g_QvaState.Files[SlotOf(handle)] = nullptr;
    --g_QvaState.FileCount;
    TrackedFree(r);
    return 0;
}

int QvaFileTell(FileHandle handle) {
    QvaOpenRecord* r = RecordOf(handle);
    if (!r) return -1;
    if (!r->InArchive) return RawFileTell(r->Raw);
    if (InnerFailed(r)) return -1;
    return static_cast<int>(r->Inner.Position);
}

int QvaFileSeek(FileHandle handle, int offset, int origin) {
    QvaOpenRecord* r = RecordOf(handle);
    if (!r || InnerFailed(r)) return -1;
    return r->InArchive ? QvaInnerSeek(&r->Inner, offset, origin) : RawFileSeek(r->Raw, offset, origin);
}

int QvaFileRead(void* buffer, size_t size, size_t count, FileHandle handle) {
    QvaOpenRecord* r = RecordOf(handle);
    if (!r) return -1;
    if (!r->InArchive) return RawFileRead(buffer, size, count, r->Raw);
    if (InnerFailed(r)) return -1;
    if (size == 0 || count == 0) return 0;
    // size x count saturates instead of wrapping; the read is cut to what the file holds anyway.
    const uint64_t length = count > UINT32_MAX / size ? UINT64_MAX : static_cast<uint64_t>(size) * count;
    return static_cast<int>(QvaInnerRead(&r->Inner, buffer, length) / size);
}

int QvaFileEof(FileHandle handle) {
    QvaOpenRecord* r = RecordOf(handle);
    if (!r) return -1;
    if (!r->InArchive) return RawFileEof(r->Raw);
    if (InnerFailed(r)) return -1;
    return r->Inner.EndFlag ? -1 : 0;
}

int QvaFileIdleCheck(FileHandle handle) {
    QvaOpenRecord* r = RecordOf(handle);
    if (!r) return -1;
    if (!r->InArchive) return RawFileIdleCheck(r->Raw);
    const int idle = QvaInnerIdle(&r->Inner);
    return r->Inner.Failed ? -1 : idle;
}

int QvaFileSetDir(const char* path) {
    RawFileSetDir(path);
    return 0;
}

int QvaFileGetDir(char* buffer) {
    if (!RawFileCurrentDirectory(buffer, kQvaPathMax)) buffer[0] = '\0';
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Find

int SplitPathName(const char* path, char* dirOut, size_t dirSize, char* nameOut, size_t nameSize) {
    const int split = LastSeparator(path, true);
    if (split < 0) {
        if (dirSize > 0) dirOut[0] = '\0';
        StrCopy(nameOut, nameSize, path);
        return 0;
    }
    const size_t dirLength = static_cast<size_t>(split) + 1;
    StrCopy(dirOut, dirLength + 1 < dirSize ? dirLength + 1 : dirSize, path);
    StrCopy(nameOut, nameSize, path + split + 1);
    return 0;
}

int WildcardMatch(const char* name, const char* pattern) {
    const unsigned char* n = reinterpret_cast<const unsigned char*>(name);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    while (*n != '\0' || *p != '\0') {
        if (IsSjisLead(*p) && p[1] != '\0') {
            if (n[0] != p[0] || n[1] != p[1]) return -1;
            n += 2;
            p += 2;
        } else if (*p == '*') {
            while (*p == '*') ++p;
            if (*p == '\0') return 0;
            while (*n != '\0' && *n != *p) ++n;
            if (*n == '\0') return -1;
            ++n;
            ++p;
        } else if (*p == '?') {
            if (*n == '\0') return -1;
            ++n;
            ++p;
        } else {
            if (*n != *p) return -1;
            ++n;
            ++p;
        }
        if ((*n == '\0') != (*p == '\0')) return -1;
    }
    return 0;
}

static void FillEntryInfo(const QvaArchive* a, uint32_t entry, FindFileInfo* info) {
    MemFill(info, 0, sizeof *info);
    StrCopy(info->Name, EntryStoredName(a, entry));
    const uint8_t* e = FileEntry(a, entry);
    info->DirFlag = EntryIsDir(a, entry) ? 1 : 0;
    info->SizeL = EntrySizeField(a, entry);
    FileTimeToDateRecord(QvaGetU64(e + 8), &info->CreationTime);
    FileTimeToDateRecord(QvaGetU64(e + 24), &info->LastWriteTime);
}

// From the stored index on, the first position matching the pattern: "." (and ".." below the root)
// come before the folder's entries.
static int QvaFindStep(QvaFindState* s, FindFileInfo* info) {
    const QvaArchive* a = s->Archive;
    const uint32_t pseudo = DirParent(a, s->Dir) == kQvaNoParent ? 1 : 2;
    const uint32_t total = pseudo + DirCount(a, s->Dir);
    for (uint32_t i = s->NextIndex; i < total; ++i) {
        if (i < pseudo) {
            const char* name = i == 0 ? "." : "..";
            if (WildcardMatch(name, s->Pattern) != 0) continue;
            s->NextIndex = i;
            if (info) {
                MemFill(info, 0, sizeof *info);
                StrCopy(info->Name, name);
                info->DirFlag = 1;
            }
            return 0;
        }
        const uint32_t e = EntryOf(a, s->Dir, i - pseudo);
        const uint8_t* n = EntryName(a, e);
        char search[kQvaSearchNameMax + 1];
        const size_t bytes = 4u * QvaGetU16(n);
        MemCopy(search, n + 4, bytes);
        search[bytes] = '\0';
        if (WildcardMatch(search, s->Pattern) != 0) continue;
        s->NextIndex = i;
        if (info) FillEntryInfo(a, e, info);
        return 0;
    }
    s->NextIndex = total;
    return -1;
}

static QvaFindState* QvaFindFirst(QvaArchive* a, const char* pattern, FindFileInfo* info) {
    QvaFinishImageRead(a);
    char folder[kQvaPathMax];
    char name[kQvaPathMax];
    SplitPathName(pattern, folder, sizeof folder, name, sizeof name);
    StrToUpper(folder);
    StrToUpper(name);
    const uint32_t saved = a->CurrentDir;
    if (folder[0] != '\0' && QvaChangeDir(a, folder) != 0) {
        a->CurrentDir = saved;
        return nullptr;
    }
    const uint32_t dir = a->CurrentDir;
    a->CurrentDir = saved;
    QvaFindState* s = static_cast<QvaFindState*>(LibraryCalloc(sizeof(QvaFindState)));
    if (!s) return nullptr;
    s->Archive = a;
    StrCopy(s->Pattern, name);
    s->Dir = dir;
    s->NextIndex = 0;
    if (QvaFindStep(s, info) != 0) {
        TrackedFree(s);
        return nullptr;
    }
    ++s->NextIndex;
    return s;
}

FindHandle QvaFileFindFirst(const char* pattern, FindFileInfo* info) {
    QvaFindRecord* r = static_cast<QvaFindRecord*>(LibraryCalloc(sizeof(QvaFindRecord)));
    if (!r) return -1;
    char inner[kQvaPathMax];
    int index = -1;
    const int resolved = QvaResolvePath(pattern, &index, nullptr, inner);
    if (resolved == kQvaPathTooLong) {
        TrackedFree(r);
        return -1;
    }
    if (resolved != 0) {
        r->Raw = RawFileFindFirst(pattern, info);
        if (r->Raw == -1) {
            TrackedFree(r);
            return -1;
        }
        return reinterpret_cast<FindHandle>(r);
    }
    r->State = QvaFindFirst(&g_QvaState.Archives[index]->Archive, inner, info);
    if (!r->State) {
        QvaReleaseArchive(index);
        TrackedFree(r);
        return -1;
    }
    r->InArchive = 1;
    r->ArchiveIndex = index;
    return reinterpret_cast<FindHandle>(r);
}

int QvaFileFindNext(FindHandle find, FindFileInfo* info) {
    if (find == 0 || find == -1) return -1;
    QvaFindRecord* r = reinterpret_cast<QvaFindRecord*>(find);
    if (!r->InArchive) return RawFileFindNext(r->Raw, info);
    if (QvaFindStep(r->State, info) != 0) return -1;
    ++r->State->NextIndex;
    return 0;
}

int QvaFileFindClose(FindHandle find) {
    if (find == 0 || find == -1) return 0;
    QvaFindRecord* r = reinterpret_cast<QvaFindRecord*>(find);
    if (r->InArchive) {
        TrackedFree(r->State);
        QvaReleaseArchive(r->ArchiveIndex);
    } else {
        RawFileFindClose(r->Raw);
    }
    TrackedFree(r);
    return 0;
}

const FileAccessTable kQvaFileAccessTable = {
    QvaFileOpen, QvaFileClose, QvaFileTell, QvaFileSeek, QvaFileRead, QvaFileEof, QvaFileIdleCheck,
    QvaFileSetDir, QvaFileGetDir, QvaFileFindFirst, QvaFileFindNext, QvaFileFindClose,
};
