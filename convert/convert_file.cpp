/*
 * Splits a path by length: what follows the folder part is the name converted.
 */
#include "convert/convert_file.h"

#include "convert/conversion_run.h"

#include <cstring>

void ConvertFile(const char* path) {
    const FolderPart folder = FolderPartOf(path);
    ConversionRun run(folder.text);
    run.Convert(path + std::strlen(folder.text));
    run.Finish();
}
