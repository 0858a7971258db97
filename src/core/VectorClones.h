#pragma once

/* Loops over a segment's cells (counting them, comparing two segments), vectorised in the
 * processor's widest vectors and with its own count instruction where it has them: a level
 * is a billion cells, and a comparison or a find visits every one. */
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define CORVANE_VECTOR_CLONES                                                                      \
    __attribute__((target_clones("arch=x86-64-v3", "default"), optimize("O3")))
#elif defined(__GNUC__) && !defined(__clang__)
#define CORVANE_VECTOR_CLONES __attribute__((optimize("O3")))
#else
#define CORVANE_VECTOR_CLONES
#endif
