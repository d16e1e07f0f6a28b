// The usage screen, and the arguments that ask for it.
#pragma once

// Writes the usage screen to standard output, through the output
// translation like all the program's text.
void ShowUsage();

// Whether the one argument asks for the usage screen rather than naming
// files: "?", "/?" and "-?" exactly, and "/h" or "-h" in either case.
bool AsksForUsage(const char* argument);
