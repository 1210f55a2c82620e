// convert_features.c -- the features the compiler enables for the conversions' compilation and
// under each vector path's group, as their kernels are compiled. C, whose predefined macros
// follow a target pragma.
#include "frei0r_convert_groups.h"

#define FEATURES_NAME baselineFeatures
#include "compiler_features.inc"
#define FEATURES_NAME avx2Features
#define FEATURES_GROUP CONVERT_AVX2_GROUP
#include "compiler_features.inc"
#define FEATURES_NAME avx512Features
#define FEATURES_GROUP CONVERT_AVX512_GROUP
#include "compiler_features.inc"
