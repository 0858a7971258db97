#pragma once

/* The drawing's loops a pixel or a cell at a time, vectorised, in the processor's widest
 * vectors and with its own count instruction where it has them: a view is a million pixels
 * and a level a billion cells, and these loops are all of their time. */
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define CORVANE_VECTOR_CLONES                                                                      \
    __attribute__((target_clones("arch=x86-64-v3", "default"), optimize("O3")))
#elif defined(__GNUC__) && !defined(__clang__)
#define CORVANE_VECTOR_CLONES __attribute__((optimize("O3")))
#else
#define CORVANE_VECTOR_CLONES
#endif
