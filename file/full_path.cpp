// ResolveFullPath; see full_path.h. Stateless. Called by CreateTempFile and the sound code.
#include "file/full_path.h"

#include "base/strutil.h"
#include "file/file_access.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The result under construction: a root (a drive "X:", a server "\\NAME", or nothing) followed by
// "\component" for each component; never written past its buffer.
struct PathBuilder {
    char* Out;
    size_t Size;
    size_t Length;
    size_t RootLength;  // ".." never cuts into the root
    bool Fits;
};

void Append(PathBuilder* b, const char* s, size_t n) {
    if (!b->Fits || b->Length + n >= b->Size) {
        b->Fits = false;
        return;
    }
    MemCopy(b->Out + b->Length, s, n);
    b->Length += n;
    b->Out[b->Length] = '\0';
}

// Start of the last "\component" after the root, stepping over double-byte characters; the root's
// end when there is none.
size_t LastComponentStart(const PathBuilder* b) {
    size_t last = b->RootLength;
    for (size_t i = b->RootLength; i < b->Length; ++i) {
        if (IsSjisLead(static_cast<unsigned char>(b->Out[i])) && i + 1 < b->Length) {
            ++i;
        } else if (b->Out[i] == '\\') {
            last = i;
        }
    }
    return last;
}

void AddComponent(PathBuilder* b, const char* s, size_t n) {
    if (n == 1 && s[0] == '.') return;
    if (n == 2 && s[0] == '.' && s[1] == '.') {
        b->Length = LastComponentStart(b);
        if (b->Fits) b->Out[b->Length] = '\0';
        return;
    }
    Append(b, "\\", 1);
    Append(b, s, n);
}

// Adds the components of p (its leading separator already skipped). An empty component fails
// when strict, and is skipped otherwise (the base is taken as it comes).
bool AddComponents(PathBuilder* b, const char* p, bool strict) {
    while (*p != '\0') {
        const char* start = p;
        while (*p != '\0' && !IsSeparator(*p)) {
            if (IsSjisLead(static_cast<unsigned char>(*p)) && p[1] != '\0') ++p;
            ++p;
        }
        if (p == start) {
            if (strict) return false;
        } else {
            AddComponent(b, start, static_cast<size_t>(p - start));
        }
        if (IsSeparator(*p)) ++p;
    }
    return true;
}

// The root of an absolute path into the builder; returns where its components start.
const char* AddRoot(PathBuilder* b, const char* s) {
    if (s[0] != '\0' && s[1] == ':') {
        Append(b, s, 2);
        s += 2;
    } else if (IsSeparator(s[0]) && IsSeparator(s[1])) {
        const char* server = s + 2;
        const char* end = server;
        while (*end != '\0' && !IsSeparator(*end)) ++end;
        Append(b, "\\\\", 2);
        Append(b, server, static_cast<size_t>(end - server));
        s = end;
    }
    b->RootLength = b->Length;
    return s;
}

}  // namespace

int ResolveFullPath(const char* path, char* out, size_t outSize, const char* base) {
    if (outSize == 0) return -1;
    char current[260];
    if (!base) {
        current[0] = '\0';
        FileGetDir(current);
        current[sizeof current - 1] = '\0';
        base = current;
    }
    out[0] = '\0';
    PathBuilder b = {out, outSize, 0, 0, true};
    bool wellFormed = true;
    if (!path) {
        Append(&b, base, StrLength(base));
    } else if (path[0] != '\0' && path[1] == ':') {
        const char* rest = AddRoot(&b, path);
        wellFormed = AddComponents(&b, IsSeparator(*rest) ? rest + 1 : rest, true);
    } else {
        const char* rest = AddRoot(&b, base);
        if (IsSeparator(path[0])) {
            wellFormed = AddComponents(&b, path + 1, true);
        } else {
            wellFormed = AddComponents(&b, rest, false) && AddComponents(&b, path, true);
        }
    }
    if (path && b.Length == b.RootLength) Append(&b, "\\", 1);
    if (!wellFormed || !b.Fits) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}
