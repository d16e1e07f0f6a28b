/*
 * Writes each file as its name is made, so the names come back in number order, and counts events
 * by comparing whole strings.
 */
#include "tests/run/numbered_files.h"

#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdio>

std::vector<std::string> WriteNumberedFiles(int count, int first,
                                            const std::function<std::string(int)>& text) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Room enough: an int prints in at most 11 characters, so the name and its NUL need at
        // most 17.
        char name[24];
        std::snprintf(name, sizeof name, "f%d.txt", first + i);
        names.push_back(name);
        testing_support::WriteBytes(names.back(), text(i));
    }
    return names;
}

std::ptrdiff_t CountOf(const std::vector<std::string>& events, const std::string& event) {
    return std::count(events.begin(), events.end(), event);
}
