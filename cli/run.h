// The program itself, once the command line is split: either the usage
// screen, or a run that converts every file the one pattern matches.
//
// A run has two phases that never overlap: the whole search collects the
// names in `fileNames`, then each listed name, in list order, is converted.
// So no backup that the run makes is ever picked up by it. Every failure on
// a file is reported by the conversion, and the run goes on; names that
// could not be listed for want of memory are reported once, before the
// listed ones are converted.
#pragma once

#include "cli/file_finder.h"
#include "containers/pointer_array.h"

#include <cstdint>

// Gives the exit status, which is always 0.
int EolmendMain(std::int32_t argumentCount, char** arguments);

// Both phases, over the search of `finder` (its pattern set) into `names`.
void CollectAndConvert(FileFinder& finder, NameList& names);

// The second phase: converts each name of `names`, joined to the directory
// part of `pattern` so that a file found in another folder is converted
// there and its backup made beside it. `pattern` is a finder's, so it and
// its directory part are shorter than a name field. After an interrupt no
// further name is begun, and the program ends as the interrupt ends one.
void ConvertListedNames(const NameList& names, const char* pattern);
