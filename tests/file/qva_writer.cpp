// Test-side QVA archive writer (see qva_writer.h). Layout it produces: header at 0, the data area
// right after it, the table block (file table, directory table, names) at the end.
#include "qva_writer.h"

#include <algorithm>
#include <map>
#include <memory>

#include "file/qva_format.h"
#include "file/raw_file.h"

namespace {

// Little-endian store of the low 16 bits of v at byte offset at. The vector must already be long
// enough, so callers size or resize it first.
void PutU16(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    (*out)[at] = static_cast<uint8_t>(v);
    (*out)[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU64(std::vector<uint8_t>* out, size_t at, uint64_t v) {
    PutU32(out, at, static_cast<uint32_t>(v));
    PutU32(out, at + 4, static_cast<uint32_t>(v >> 32));
}

// One tree node per path component. Folder defaults to true so the root needs no setup. Item
// points into the caller's items vector and stays null for folders made only from file paths.
// DirRecord is the byte offset of the folder's record in the directory table.
struct Node {
    std::string Name;
    bool Folder = true;
    const QvaWriterItem* Item = nullptr;
    std::vector<std::unique_ptr<Node>> Children;
    uint32_t DirRecord = 0;
};

// Returns the child with this exact, case-sensitive name, making it if absent. An existing node
// keeps its first folder flag, so a repeated path reuses one entry and the last item given for it
// sets Item.
Node* Child(Node* parent, const std::string& name, bool folder) {
    for (auto& c : parent->Children) {
        if (c->Name == name) return c.get();
    }
    parent->Children.push_back(std::make_unique<Node>());
    Node* n = parent->Children.back().get();
    n->Name = name;
    n->Folder = folder;
    return n;
}

// A byte in these ranges is kept with the byte after it as a pair, and neither is case-folded.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

// The search name is the name's bytes with ASCII a-z raised to A-Z, zero-padded to a multiple of
// four with at least one zero byte. The check is the byte sum cut to 16 bits. Example: "ab.c"
// becomes "AB.C" plus four zeros (words = (4 + 4) / 4 = 2), and its check is 65 + 66 + 46 + 67 =
// 244.
void QvaWriterSearchName(const std::string& name, std::vector<uint8_t>* searchName, uint16_t* check) {
    searchName->clear();
    uint32_t sum = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // A lead byte in the last position has no partner and falls through as a single byte.
        if (IsLead(c) && i + 1 < name.size()) {
            searchName->push_back(c);
            searchName->push_back(static_cast<uint8_t>(name[++i]));
            sum += c + static_cast<unsigned char>(name[i]);
            continue;
        }
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        searchName->push_back(c);
        sum += c;
    }
    const size_t words = (searchName->size() + 4) / 4;
    searchName->resize(words * 4, 0);
    *check = static_cast<uint16_t>(sum);
}

// Greedy LZ coder: at each position it takes the longest match among recent positions with the
// same three-byte hash if that is at least four bytes long, else it writes one literal. The header
// fields are filled in last, once the output size is known.
std::vector<uint8_t> QvaPack(const uint8_t* data, size_t size) {
    // The escape byte is the rarest byte: each literal of it costs two bytes.
    size_t freq[256] = {};
    for (size_t i = 0; i < size; ++i) ++freq[data[i]];
    // min_element gives the first minimum, so ties go to the lowest byte value. Empty input makes
    // the escape 0 and the output only the header.
    const uint8_t escape = static_cast<uint8_t>(std::min_element(freq, freq + 256) - freq);

    std::vector<uint8_t> out(kQvaPackedHeaderSize);
    constexpr size_t kHashSize = 1 << 16;
    constexpr int kChainDepth = 48;
    // head holds the latest position for each hash and prev links each position to the previous
    // one with the same hash, so chains run from newer to older positions.
    std::vector<int64_t> head(kHashSize, -1);
    std::vector<int64_t> prev(size, -1);
    auto hashAt = [&](size_t i) {
        return ((static_cast<uint32_t>(data[i]) << 16 ^ static_cast<uint32_t>(data[i + 1]) << 8 ^ data[i + 2]) * 2654435761u) >> 16;
    };
    auto insert = [&](size_t i) {
        // The hash reads three bytes, so the last two positions are never inserted.
        if (i + 3 > size) return;
        const uint32_t h = hashAt(i) & (kHashSize - 1);
        prev[i] = head[h];
        head[h] = static_cast<int64_t>(i);
    };
    size_t i = 0;
    while (i < size) {
        size_t bestLength = 0, bestDistance = 0;
        if (i + 4 <= size) {
            int64_t cand = head[hashAt(i) & (kHashSize - 1)];
            // At most kChainDepth candidates are tried. Chains run to older positions, so the
            // first candidate beyond kQvaMaxDistance ends the walk, since every later one is
            // farther still.
            for (int depth = 0; cand >= 0 && depth < kChainDepth; ++depth, cand = prev[static_cast<size_t>(cand)]) {
                const size_t distance = i - static_cast<size_t>(cand);
                if (distance > kQvaMaxDistance) break;
                size_t length = 0;
                const size_t limit = std::min<size_t>(kQvaMaxMatch, size - i);
                while (length < limit && data[static_cast<size_t>(cand) + length] == data[i + length]) ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
            }
        }
        if (bestLength >= 4) {
            // Selector is the number of distance bytes minus one. Bits 3 to 7 hold the low five
            // bits of length minus 4, and bit 2 is set when a further byte holds the rest.
            // Example: distance 300 and length 40 give field 299, selector 1, extra 36 and code 1
            // | 4 << 3 | 4 = 37, followed by the byte 1 and then 0x2B 0x01.
            const uint32_t field = static_cast<uint32_t>(bestDistance - 1);
            const unsigned selector = field < 0x100 ? 0 : field < 0x10000 ? 1 : 2;
            const uint32_t extra = static_cast<uint32_t>(bestLength - 4);
            unsigned code = selector;
            if (extra < 32) {
                code |= extra << 3;
            } else {
                code |= ((extra & 31) << 3) | 4;
            }
            out.push_back(escape);
            // Codes at or above the escape value move up by one, so the byte after an escape never
            // equals it. The escape-escape pair alone marks a literal escape byte, as written
            // below.
            out.push_back(static_cast<uint8_t>(code >= escape ? code + 1 : code));
            if (extra >= 32) out.push_back(static_cast<uint8_t>(extra >> 5));
            for (unsigned k = 0; k <= selector; ++k) out.push_back(static_cast<uint8_t>(field >> (8 * k)));
            // Every position of the match goes into the chains, so later matches can start inside
            // it.
            for (size_t k = 0; k < bestLength; ++k) insert(i + k);
            i += bestLength;
        } else {
            out.push_back(data[i]);
            if (data[i] == escape) out.push_back(escape);
            insert(i);
            ++i;
        }
    }
    // The header holds the decoded size at 0, the packed size including the header at 4, and the
    // escape byte at 8.
    PutU32(&out, 0, static_cast<uint32_t>(size));
    PutU32(&out, 4, static_cast<uint32_t>(out.size()));
    out[8] = escape;
    return out;
}

// Builds the image in three passes: a tree from the item paths, then the table block (file
// entries, directory records, and names appended as they are met), then the header. The data area
// grows in entry order.
std::vector<uint8_t> QvaBuildArchive(const std::vector<QvaWriterItem>& items, const QvaWriterOptions& options) {
    Node root;
    for (const QvaWriterItem& item : items) {
        Node* at = &root;
        size_t start = 0;
        for (;;) {
            const size_t slash = item.Path.find('/', start);
            if (slash == std::string::npos) break;
            at = Child(at, item.Path.substr(start, slash - start), true);
            start = slash + 1;
        }
        Node* leaf = Child(at, item.Path.substr(start), item.Folder);
        leaf->Item = &item;
    }

    // Folders in breadth-first order: each gets a directory record and a run of file entries.
    std::vector<Node*> folders{&root};
    // The list grows while it is walked, giving breadth-first order. A folder's index k fixes its
    // record at k * kQvaDirRecordSize.
    for (size_t k = 0; k < folders.size(); ++k) {
        for (auto& c : folders[k]->Children) {
            if (c->Folder) folders.push_back(c.get());
        }
    }
    const uint32_t entrySize = QvaFileEntrySize(options.Version);
    size_t entryCount = 0;
    // Every child of every folder, folders included, gets one file entry, and the entries of one
    // folder form a contiguous run in folder order.
    for (Node* f : folders) entryCount += f->Children.size();
    const uint32_t fileTableBytes = static_cast<uint32_t>(entryCount * entrySize);
    const uint32_t dirTableBytes = static_cast<uint32_t>(folders.size() * kQvaDirRecordSize);
    for (size_t k = 0; k < folders.size(); ++k) folders[k]->DirRecord = static_cast<uint32_t>(k * kQvaDirRecordSize);

    std::vector<uint8_t> dataArea;
    std::vector<uint8_t> table(fileTableBytes + dirTableBytes);
    std::map<const Node*, uint32_t> parentOf;
    uint32_t nextEntry = 0;
    for (Node* folder : folders) {
        // A directory record holds 0 at +0, the parent's record offset at +4, the child count at
        // +8 and the byte offset of its first entry in the file table at +12.
        const uint32_t rec = fileTableBytes + folder->DirRecord;
        PutU32(&table, rec, 0);
        // parentOf for a folder was set while its parent's children were written, and
        // breadth-first order puts that earlier.
        PutU32(&table, rec + 4, folder == &root ? kQvaNoParent : parentOf[folder]);
        PutU32(&table, rec + 8, static_cast<uint32_t>(folder->Children.size()));
        PutU32(&table, rec + 12, nextEntry);
        for (auto& c : folder->Children) {
            const uint32_t e = nextEntry;
            nextEntry += entrySize;
            // Name entry at the end of the block.
            std::vector<uint8_t> search;
            uint16_t check = 0;
            QvaWriterSearchName(c->Name, &search, &check);
            const uint32_t nameOffset = static_cast<uint32_t>(table.size());
            // A name entry holds the word count of the search name, the check, the search name,
            // then the name as given and a terminating zero that the zero-filled resize supplies.
            table.resize(table.size() + 4 + search.size() + c->Name.size() + 1, 0);
            PutU16(&table, nameOffset, static_cast<uint32_t>(search.size() / 4));
            PutU16(&table, nameOffset + 2, check);
            std::copy(search.begin(), search.end(), table.begin() + nameOffset + 4);
            std::copy(c->Name.begin(), c->Name.end(), table.begin() + nameOffset + 4 + search.size());

            PutU32(&table, e, nameOffset);
            PutU32(&table, e + 4, c->Folder ? kQvaAttrDirectory : 0x20);
            // Implicit folders have no Item, so their times are 0. The last write time fills both
            // +16 and +24.
            const uint64_t created = c->Item ? c->Item->CreationTime : 0;
            const uint64_t written = c->Item ? c->Item->LastWriteTime : 0;
            PutU64(&table, e + 8, created);
            PutU64(&table, e + 16, written);
            PutU64(&table, e + 24, written);
            if (c->Folder) {
                parentOf[c.get()] = folder->DirRecord;
                // Folder entries point at their directory record instead of at data, and have size
                // 0.
                PutU32(&table, e + 32, c->DirRecord);
                PutU32(&table, e + 36, 0);
                if (entrySize > 40) PutU32(&table, e + 40, kQvaStored);
                continue;
            }
            const std::vector<uint8_t>& data = c->Item->Data;
            PutU32(&table, e + 32, static_cast<uint32_t>(dataArea.size()));
            PutU32(&table, e + 36, static_cast<uint32_t>(data.size()));
            // The field at +40 exists only for entry sizes above 40, where it holds the packed
            // size or kQvaStored. Without that field the data is stored even when Packed is set.
            // +36 always holds the unpacked size.
            if (entrySize > 40 && c->Item->Packed) {
                const std::vector<uint8_t> packed = QvaPack(data.data(), data.size());
                PutU32(&table, e + 40, static_cast<uint32_t>(packed.size()));
                dataArea.insert(dataArea.end(), packed.begin(), packed.end());
            } else {
                if (entrySize > 40) PutU32(&table, e + 40, kQvaStored);
                dataArea.insert(dataArea.end(), data.begin(), data.end());
            }
        }
    }

    // The header holds "QV", the version, the table block size at 4, the data offset at 8, the
    // table offset at 12, 0 at 16, and the directory table's offset within the block at 20.
    std::vector<uint8_t> file(kQvaHeaderSize);
    file[0] = 'Q';
    file[1] = 'V';
    PutU16(&file, 2, static_cast<uint32_t>(options.Version));
    PutU32(&file, 4, static_cast<uint32_t>(table.size()));
    PutU32(&file, 8, kQvaHeaderSize);
    PutU32(&file, 12, static_cast<uint32_t>(kQvaHeaderSize + dataArea.size()));
    PutU32(&file, 16, 0);
    PutU32(&file, 20, fileTableBytes);
    file.insert(file.end(), dataArea.begin(), dataArea.end());
    file.insert(file.end(), table.begin(), table.end());

    // The key is the fixed second key when SecondKey is set, else one made from KeyText.
    // QvaDescramble then runs over the whole image, header included, from offset 0.
    uint8_t key[kQvaKeySize];
    if (options.SecondKey) {
        QvaMakeSecondKey(key);
    } else {
        QvaMakeKey(options.KeyText, key);
    }
    QvaDescramble(file.data(), file.size(), 0, key);
    return file;
}

// Lists a folder's entries first and closes the search before any recursion, so only one search
// handle is open at a time. Each folder's item comes before its contents. Archive paths join with
// '/', disk paths with a backslash.
static void CollectFolder(const std::string& disk, const std::string& inner, std::vector<QvaWriterItem>* items) {
    FindFileInfo info;
    const FindHandle find = RawFileFindFirst((disk + "\\*").c_str(), &info);
    if (find == -1) return;
    std::vector<std::pair<std::string, bool>> names;
    do {
        const std::string name = info.Name;
        if (name != "." && name != "..") names.emplace_back(name, info.DirFlag != 0);
    } while (RawFileFindNext(find, &info) == 0);
    RawFileFindClose(find);
    for (const auto& [name, folder] : names) {
        QvaWriterItem item;
        item.Path = inner + name;
        item.Folder = folder;
        if (!folder) {
            const FileHandle f = RawFileOpen((disk + "\\" + name).c_str(), 0, 1, 0);
            // A file that cannot be opened is left out entirely.
            if (!f) continue;
            item.Data.resize(RawFileSize(f));
            // Sized from the file size, then cut to the bytes actually read.
            item.Data.resize(static_cast<size_t>(RawFileRead(item.Data.data(), 1, item.Data.size(), f)));
            RawFileClose(f);
        }
        items->push_back(item);
        if (folder) CollectFolder(disk + "\\" + name, inner + name + "/", items);
    }
}

// The top folder itself gets no item, so its contents have paths with no prefix.
std::vector<QvaWriterItem> QvaItemsFromFolder(const std::string& folder) {
    std::vector<QvaWriterItem> items;
    CollectFolder(folder, "", &items);
    return items;
}
