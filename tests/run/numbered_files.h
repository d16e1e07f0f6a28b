// Runs of numbered files in the current folder for the tests that take many
// files through one run, and a count of what such a run recorded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Writes `count` files named f<first>.txt, f<first + 1>.txt, ..., the i-th
// (from 0) holding `text(i)`; gives their names in that order.
std::vector<std::string> WriteNumberedFiles(int count, int first,
                                            const std::function<std::string(int)>& text);

// How many of `events` are exactly `event`.
std::ptrdiff_t CountOf(const std::vector<std::string>& events, const std::string& event);
