// Matching a bare name against a wildcard pattern the way Windows does, for
// a directory search where the system has no such rules.
//
// Plain logic on NUL-terminated byte strings, the same on every system; the
// POSIX search is its one user. Not here: reading directories, and any
// directory part of a pattern (the search splits that off first).
#pragma once

namespace platform {

// Whether `name` matches `pattern`: `*` stands for any run of characters,
// `?` for exactly one character (a whole UTF-8 sequence where the bytes form
// one, else one byte), and ASCII letters match either case. A name without
// a dot also matches a pattern that ends in ".*" or in one "." when it
// matches the pattern without them: "*.*" matches every name, "notes." the
// name "notes", "*." every name that has no dot. A leading dot is an
// ordinary character. A name of a name field's length or more, which no
// directory entry the search keeps has, matches nothing.
bool MatchesWildcard(const char* pattern, const char* name);

} // namespace platform
