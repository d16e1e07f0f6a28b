// What the translations' vector code may assume of the build: whether it
// is built for x86 (32- or 64-bit), where SSE2 is always there and wider
// instructions are taken only after asking the processor; and how a
// function is marked as using them.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define EOLMEND_X86_BLOCKS 1
#include <immintrin.h>

#ifdef __i386__
// 32-bit Windows promises a stack aligned to 4 bytes only.
#define EOLMEND_VECTOR_FUNCTION(isa) __attribute__((target(isa), force_align_arg_pointer))
#else
#define EOLMEND_VECTOR_FUNCTION(isa) __attribute__((target(isa)))
#endif

#endif
