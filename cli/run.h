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

// Both phases, over the search of `finder` (its pattern set) into `names`:
// the pattern's folder is held first and searched through its handle, and
// each listed name is converted there, its backup made beside it. After an
// interrupt no further name is begun, and the program ends as the
// interrupt ends one.
void CollectAndConvert(FileFinder& finder, NameList& names);
