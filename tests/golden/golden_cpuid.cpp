// golden_cpuid.cpp -- cpuid answered with fewer features, for forcing one path in the loaded
// plug-ins (golden_cpuid.h).
#include "golden_cpuid.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "isa.h"

namespace {

// arch_prctl's codes for cpuid faulting (asm/prctl.h): 0 makes cpuid fault, 1 runs it again.
const int archGetCpuid = 0x1011, archSetCpuid = 0x1012;
const unsigned char cpuidOpcode[2] = {0x0F, 0xA2};

#if defined(__i386__)
const int regIp = REG_EIP, regA = REG_EAX, regB = REG_EBX, regC = REG_ECX, regD = REG_EDX;
#else
const int regIp = REG_RIP, regA = REG_RAX, regB = REG_RBX, regC = REG_RCX, regD = REG_RDX;
#endif

long cpuidFaults(bool fault)
{
    return syscall(SYS_arch_prctl, archSetCpuid, fault ? 0 : 1);
}

// What the handler hides: the features of isaFeatures outside the forced group.
volatile unsigned hidden = 0;
volatile int answers = 0;
struct sigaction before;

void answer(greg_t* r)
{
    unsigned a = static_cast<unsigned>(r[regA]), c = static_cast<unsigned>(r[regC]);
    const unsigned leaf = a, subleaf = c;
    unsigned b, d;
    cpuidFaults(false);
    __asm__ volatile("cpuid" : "+a"(a), "=b"(b), "+c"(c), "=d"(d));
    cpuidFaults(true);
    unsigned out[4] = {a, b, c, d};
    for (int f = 0; f < isaFeatureCount; ++f) {
        const IsaFeature& x = isaFeatures[f];
        if (((hidden >> f) & 1) && x.leaf == leaf && (leaf != 7 || subleaf == 0))
            out[x.reg] &= ~(1u << x.bit);
    }
    r[regA] = static_cast<greg_t>(out[0]);
    r[regB] = static_cast<greg_t>(out[1]);
    r[regC] = static_cast<greg_t>(out[2]);
    r[regD] = static_cast<greg_t>(out[3]);
    r[regIp] += sizeof cpuidOpcode;
    answers = answers + 1;
}

// A cpuid that faults raises a general protection fault, which the kernel sends as SIGSEGV with
// SI_KERNEL; any other fault goes to the handler before, by taking it back and letting the
// instruction fault again.
void trap(int, siginfo_t* info, void* context)
{
    greg_t* r = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    if (info->si_code == SI_KERNEL && memcmp(reinterpret_cast<const void*>(r[regIp]), cpuidOpcode, 2) == 0) {
        answer(r);
        return;
    }
    sigaction(SIGSEGV, &before, nullptr);
}

}  // namespace

bool goldenCpuidCanFault(std::string& why)
{
    long can = syscall(SYS_arch_prctl, archGetCpuid, 0);
    if (can < 0) {
        why = std::string("arch_prctl(ARCH_GET_CPUID) fails: ") + strerror(errno);
        return false;
    }
    if (cpuidFaults(true) != 0) {
        why = std::string("arch_prctl(ARCH_SET_CPUID) refuses to make cpuid fault: ") + strerror(errno);
        return false;
    }
    cpuidFaults(false);
    return true;
}

std::string goldenCpuidMissing(int path)
{
    const unsigned lacking = isaGroups[path] & ~isaOffered();
    std::string names;
    for (int f = 0; f < isaFeatureCount; ++f)
        if ((lacking >> f) & 1) {
            if (!names.empty())
                names += ',';
            names += isaFeatures[f].name;
        }
    return names;
}

GoldenCpuidForced::GoldenCpuidForced(int path)
{
    hidden = isaGroups[isaGroupCount - 1] & ~isaGroups[path];
    answers = 0;
    struct sigaction a = {};
    a.sa_sigaction = trap;
    a.sa_flags = SA_SIGINFO;
    sigemptyset(&a.sa_mask);
    sigaction(SIGSEGV, &a, &before);
    active_ = cpuidFaults(true) == 0;
    if (!active_)
        sigaction(SIGSEGV, &before, nullptr);
}

GoldenCpuidForced::~GoldenCpuidForced()
{
    if (!active_)
        return;
    cpuidFaults(false);
    sigaction(SIGSEGV, &before, nullptr);
}

int GoldenCpuidForced::answered() const
{
    return answers;
}
