// The line reader under the door configuration file and the text drop files.
#include <cstring>

#include "door/tdoor/internal.h"
#include "door/tdoor/reader_support.h"

crt::DosFile* gfile = nullptr;
char gline[256];
char gfilename[256];

char* NextLine() {
    // A line longer than 255 characters comes in pieces: the rest is the next line.
    if (!gfile || crt::feof(gfile) || !crt::fgets(gline, sizeof gline, gfile)) ReadError();
    std::size_t n = std::strlen(gline);
    if (n > 0 && gline[n - 1] == '\n') gline[n - 1] = '\0';
    return gline;
}
