// Text handling of the HTTP client: URL splitting and encoding, response lines and numbers, and
// the progress texts. Portable; used by http_win32.cpp, the tests and the fuzzer.
#pragma once

constexpr int kHttpHostSize = 128;
constexpr int kHttpPathSize = 256;
constexpr int kHttpLineSize = 256;  // a peeked line: at most 254 bytes before its line feed
// The largest body a download accepts; a longer Content-Length is refused.
constexpr int kMaxHttpBody = 256 * 1024 * 1024;

// host gets kHttpHostSize bytes, path and file kHttpPathSize; parts that do not fit are cut.
// 0, or -1 when the URL has no "//".
int SplitUrl(const char* url, char* host, char* path, char* file, int* port);
// Encodes text in place (mode 0 keeps "/", ":" and "%"); returns the encoded length. Without
// countOnly the text must fit in textSize bytes with its terminator, else it is left as it was and
// -1 returned.
int EncodeUrl(char* text, int textSize, int mode, int countOnly);
// The decimal number after the first blank; -1 when there is no blank.
int ParseHttpNumber(const char* line);
// Finds the first line feed in the length bytes at data (length at most kHttpLineSize - 1) and copies
// the bytes before it into line; returns the bytes to take off (line plus its line feed), or -1.
int FindHttpLine(const char* data, int length, char* line);
// 1 when the line is a "Content-Length:" header, with *value set to the number after the colon:
// digits alone, with blanks or tabs before and after them allowed; -1 for a value that is anything
// else, INT_MAX for one too large for an int. 0 for another line.
int ParseContentLength(const char* line, int* value);
const char* FormatByteSize(double bytes, char* text, int textSize);
int FormatDuration(int ms, char* text, int textSize);
