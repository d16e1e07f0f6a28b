// Makes the inputs of bench/run from a fixed seed, so that no data is kept
// in the repository and every run converts the same bytes.
//
//   eolmend_make_input lines FILE SIZE RNG_SEED lf|crlf  lines of 0 to 80 bytes
//   eolmend_make_input line FILE SIZE RNG_SEED           one line of SIZE bytes
//   eolmend_make_input files DIR COUNT SIZE RNG_SEED     COUNT files of SIZE bytes
//                                                    of LF lines (0: empty)
//   eolmend_make_input files-upto DIR COUNT MOST RNG_SEED  COUNT files of LF lines,
//                                                    each of 0 to MOST bytes
//   eolmend_make_input lfs FILE SIZE                     SIZE bytes, every one an LF
//   eolmend_make_input utf16 FILE TWIN SIZE RNG_SEED     SIZE bytes of UTF-16LE lines of 0 to
//                                                    80 characters after the mark; TWIN the
//                                                    same bytes with the mark and every NUL
//                                                    made a letter: as many LF lines, by bytes
#include "bench/sample_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Store(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

std::size_t Number(const char* text) {
    return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

int Usage() {
    std::fputs("usage: eolmend_make_input lines FILE SIZE RNG_SEED lf|crlf\n"
               "       eolmend_make_input line FILE SIZE RNG_SEED\n"
               "       eolmend_make_input files DIR COUNT SIZE RNG_SEED\n"
               "       eolmend_make_input files-upto DIR COUNT MOST RNG_SEED\n"
               "       eolmend_make_input lfs FILE SIZE\n"
               "       eolmend_make_input utf16 FILE TWIN SIZE RNG_SEED\n",
               stderr);
    return 2;
}

int Fail(const std::string& path) {
    std::perror(path.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string kind = argv[1];
    std::string bytes;
    if (kind == "lines" && argc == 6) {
        SampleText(Number(argv[4]))
            .AppendLines(bytes, Number(argv[3]), std::strcmp(argv[5], "crlf") == 0 ? "\r\n" : "\n");
        return Store(argv[2], bytes) ? 0 : Fail(argv[2]);
    }
    if (kind == "line" && argc == 5) {
        SampleText(Number(argv[4])).AppendLine(bytes, Number(argv[3]));
        return Store(argv[2], bytes) ? 0 : Fail(argv[2]);
    }
    if (kind == "lfs" && argc == 4) {
        bytes.assign(Number(argv[3]), '\n');
        return Store(argv[2], bytes) ? 0 : Fail(argv[2]);
    }
    if (kind == "utf16" && argc == 6) {
        // The mark, then each byte of LF lines widened to a unit.
        std::string lines;
        const std::size_t size = Number(argv[4]) & ~std::size_t{1};
        SampleText(Number(argv[5])).AppendLines(lines, size > 2 ? (size - 2) / 2 : 0, "\n");
        bytes = "\xFF\xFE";
        for (char c : lines) {
            bytes += c;
            bytes += '\0';
        }
        if (!Store(argv[2], bytes))
            return Fail(argv[2]);
        // As long, with its LFs where they were, and read byte by byte.
        for (char& b : bytes)
            if (b == '\0' || b == '\xFF' || b == '\xFE')
                b = 'w';
        return Store(argv[3], bytes) ? 0 : Fail(argv[3]);
    }
    const bool upTo = kind == "files-upto";
    if ((kind == "files" || upTo) && argc == 6) {
        const std::string directory = argv[2];
        const std::size_t count = Number(argv[3]);
        const std::size_t size = Number(argv[4]);
        SampleText text(Number(argv[5]));
        char name[32];
        for (std::size_t i = 0; i < count; ++i) {
            bytes.clear();
            const std::size_t fileSize = upTo ? text.UpTo(size) : size;
            if (fileSize > 0)
                text.AppendLines(bytes, fileSize, "\n");
            std::snprintf(name, sizeof name, "/f%06zu.txt", i);
            if (!Store(directory + name, bytes))
                return Fail(directory + name);
        }
        return 0;
    }
    return Usage();
}
