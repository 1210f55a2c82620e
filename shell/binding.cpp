// binding.cpp -- the ImportBinding table of one plug-in and the forwarding functions it binds.
//
// The table's rows come from plugins.table through plugin_config.h (WIPE_BINDINGS), the same
// rows objconv numbers the object's external symbols by. A name without a forwarder below
// fails to compile.
#include "plugin_config.h"

#include "binding.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "operator.h"

// The object's code keeps the stack only 4-byte aligned (the 32-bit Windows convention it is
// compiled for); the C library and the host libraries may assume the 16 bytes of the i386
// System V convention. Each forwarder therefore realigns on entry (which also keeps GCC from
// turning the call into a tail jump that would arrive with the caller's alignment).
#if defined(__GNUC__)
#define BINDING_FORWARD __attribute__((force_align_arg_pointer, unused))
#else
#define BINDING_FORWARD
#endif

namespace {
namespace forward {

// Each passes the object's arguments on unchanged and returns the callee's result.
BINDING_FORWARD void* malloc(size_t size) { return ::malloc(size); }
BINDING_FORWARD void* calloc(size_t count, size_t size) { return ::calloc(count, size); }
BINDING_FORWARD void free(void* block) { ::free(block); }
BINDING_FORWARD void* memcpy(void* to, const void* from, size_t size) { return ::memcpy(to, from, size); }
BINDING_FORWARD double sin(double x) { return ::sin(x); }
BINDING_FORWARD double cos(double x) { return ::cos(x); }
BINDING_FORWARD double tan(double x) { return ::tan(x); }
BINDING_FORWARD Yuv8Image* opGetField(int32_t input, int32_t position) { return ::opGetField(input, position); }
BINDING_FORWARD int32_t opPutField(Yuv8Image* image) { return ::opPutField(image); }
BINDING_FORWARD int32_t opFreeImage(Yuv8Image* image) { return ::opFreeImage(image); }

}  // namespace forward
}  // namespace

#define WIPE_BIND(number, name) {number, reinterpret_cast<ImportFunction>(&forward::name)},

const ImportBinding bindingImports[] = {WIPE_BINDINGS};
const uint32_t bindingImportCount = sizeof bindingImports / sizeof bindingImports[0];
