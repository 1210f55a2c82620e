// frei0r_convert_groups.h -- the feature group each vector path of the conversions is compiled
// for, as its kernels' target attribute names it (the SSE2 path is the compilation's own
// baseline). Plain C, so that the tests can compile a C file under each group and read which
// features the compiler then enables (C++ keeps its predefined macros through a target pragma).
#pragma once
#define CONVERT_AVX2_GROUP "avx2"
#define CONVERT_AVX512_GROUP "avx512f,avx512bw,avx512vl,avx512vbmi"
