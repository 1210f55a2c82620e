// golden_cpuid.h -- a processor with fewer features for the golden table: cpuid made to fault on
// the calling thread (arch_prctl ARCH_SET_CPUID) and answered by a SIGSEGV handler with the
// processor's own answer less the features of the groups above one path (isa.h), so that the
// loaded plug-ins' own probe, unchanged, chooses that path. xgetbv does not fault; it need not,
// since a group whose features cpuid denies is not taken whatever registers are saved.
#pragma once
#include <string>

// Whether this kernel and processor let cpuid fault (Linux 4.12 on, a processor with cpuid
// faulting); false with the reason in why.
bool goldenCpuidCanFault(std::string& why);

// The features of isa.h's groups up to path that this processor lacks, by name ("avx512vbmi,
// ..."): empty when the machine runs path.
std::string goldenCpuidMissing(int path);

// For its lifetime, cpuid on this thread answers as a processor whose widest group is path's.
// Only one at a time; the thread's cpuid and SIGSEGV handler are restored at the end.
class GoldenCpuidForced {
public:
    explicit GoldenCpuidForced(int path);
    ~GoldenCpuidForced();
    GoldenCpuidForced(const GoldenCpuidForced&) = delete;
    GoldenCpuidForced& operator=(const GoldenCpuidForced&) = delete;
    // Whether cpuid faults now (false when the kernel refused).
    bool active() const { return active_; }
    // The cpuid instructions answered so far.
    int answered() const;

private:
    bool active_ = false;
};
