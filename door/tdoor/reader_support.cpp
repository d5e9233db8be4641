// Number and text conversions of the configuration and drop-file readers, and the opening
// and closing of the file being read.
#include "door/tdoor/reader_support.h"

#include <cstdio>
#include <cstring>

#include "door/tdoor/internal.h"
#include "crt/console.h"
#include "crt/runtime.h"

int32_t LeadingNumber(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    uint32_t value = 0;  // unsigned, so that overflow wraps instead of being undefined
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

int16_t PortNumber(const char* line) {
    // Past the end of a short line there is nothing of this line to read.
    if (std::strlen(line) < 3) return 0;
    return Low16(LeadingNumber(line + 3));
}

char* UpperCase(char* text) {
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return text;
}

void CopyField(char* field, const char* src) {
    std::size_t n = std::strlen(src);
    if (n > 80) n = 80;
    std::memcpy(field, src, n);
    field[n] = '\0';
}

void CloseReadFile() {
    if (gfile) crt::fclose(gfile);
    gfile = nullptr;
}

void ReadError() {
    CloseReadFile();
    crt::con::printf("\xfe Error reading file: %s!\n\a\a", gfilename);
    const std::string missing = MissingLine();
    StartupError("file-too-short", HostPathOf(gfilename) + " ends before all that the door reads from it" +
                                       (missing.empty() ? "" : ": " + missing));
}

void OpenDropFile(const char* name, const char* mode) {
    std::snprintf(gfilename, sizeof gfilename, "%s%s", doorfilepath, name);
    if (!FileExists(gfilename)) {
        crt::con::printf("\xfe ERROR: %s not found!\a\a\n", gfilename);
        StartupError("drop-file-missing", HostPathOf(gfilename) + " not found");
    }
    gfile = crt::fopen(gfilename, mode);
    if (!gfile) {
        crt::con::printf("\xfe ERROR opening file: %s!\a\a\n", gfilename);
        StartupError("drop-file-unopenable", HostPathOf(gfilename) + " cannot be opened");
    }
}

int FileExists(const char* name) { return crt::fileAttributes(name) != -1; }

char* TrimBlanks(char* text) {
    while (text[0] == ' ') std::memmove(text, text + 1, std::strlen(text));
    std::size_t n = std::strlen(text);
    while (n > 1 && text[n - 1] == ' ') text[--n] = '\0';
    return text;
}
