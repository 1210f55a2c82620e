/* plugin_config.h -- the test plug-in: module main with one test effect and a two-entry option. */
#define WIPE_PLUGIN_NAME "wipe_test"
#define WIPE_FAMILY_HEADER "mainFamilySingle.h"
#define WIPE_REVISION testRevision
/* One procedure is named here, in step with the count of 1 below. */
#define WIPE_EFFECTS testEffect
#define WIPE_EFFECT_COUNT 1
#define WIPE_HAS_OPTION 1
#define WIPE_OPTION_LABEL 901
#define WIPE_OPTION_KIND 0
/* The tests set the option's value to 0 and 1, one for each of these two entries. */
#define WIPE_OPTION_ENTRIES 902, 903

#include "operator.h"
/* C linkage here must match the definitions in render_test.cpp, or the link would not find them. */
extern "C" int32_t testEffect(int32_t start, int32_t end, int32_t position,
                              const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                              const Yuv8Buffer* work, const Yuv8Region* region, int32_t option);
extern "C" int32_t testEffectInField0(int32_t start, int32_t end, int32_t position,
                                      const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                                      const Yuv8Region* region, int32_t option);
