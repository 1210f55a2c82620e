// isa_features.c -- the features the compiler enables for this compilation (the baseline) and
// under each group of isa.h, as the code each group guards is compiled. C, whose predefined
// macros follow a target pragma (C++ keeps those of the command line).
#include "isa.h"

#define FEATURES_NAME isaBaselineFeatures
#include "isa_compiler_features.inc"
#define FEATURES_NAME isaAvx2Features
#define FEATURES_GROUP ISA_AVX2_GROUP
#include "isa_compiler_features.inc"
#define FEATURES_NAME isaAvx512Features
#define FEATURES_GROUP ISA_AVX512_GROUP
#include "isa_compiler_features.inc"
