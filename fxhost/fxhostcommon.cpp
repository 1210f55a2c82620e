// fxhostcommon.cpp -- the record ledger shared by the host libraries, and opFreeImage.
//
// Every Yuv8Image handed to a plug-in is entered here; a return marks it. Records stay
// allocated until the next audit, so a record given back twice is reported, not reused.
#include "fxhost.h"

#include <map>
#include <memory>

namespace fxhost {
namespace {

struct Entry {
    Yuv8Image record;
    // The host's values at full width, beside the 16-bit copies in record. ledgerReturn hands out
    // this copy, so a size, crop or data pointer that a plug-in overwrites in its record does not
    // reach the sink.
    Field field;
    int32_t input, position;
    int32_t returns = 0;
};

struct Ledger {
    // The key is the address of the record member inside its own Entry, the pointer the plug-in
    // holds and gives back.
    std::map<const Yuv8Image*, std::unique_ptr<Entry>> entries;
    std::vector<Call> calls;
    Audit pending;
};

Ledger& ledger()
{
    static Ledger instance;
    return instance;
}

int16_t narrow(int32_t v) { return static_cast<int16_t>(v); }

std::string describe(const Entry& e)
{
    return "field " + std::to_string(e.input) + " at position " + std::to_string(e.position);
}

}  // namespace

Yuv8Image* ledgerIssue(const Field& field, int32_t input, int32_t position)
{
    auto entry = std::make_unique<Entry>();
    entry->record = Yuv8Image{field.data,        narrow(field.width),     narrow(field.height),
                              narrow(field.cropX), narrow(field.cropY), narrow(field.cropWidth),
                              narrow(field.cropHeight)};
    entry->field = field;
    entry->input = input;
    entry->position = position;
    // Taken before the move below: moving the unique_ptr leaves the Entry where it is, so the
    // pointer stays valid until audit() clears the entries.
    Yuv8Image* record = &entry->record;
    Ledger& l = ledger();
    l.entries.emplace(record, std::move(entry));
    l.calls.push_back(Call{Call::get, input, position, record});
    l.pending.handedOut++;
    return record;
}

void ledgerMiss(int32_t input, int32_t position)
{
    ledger().calls.push_back(Call{Call::get, input, position, nullptr});
}

bool ledgerReturn(Yuv8Image* record, Call::Kind how, Field* field)
{
    Ledger& l = ledger();
    // Logged before the lookup, so refused returns appear in calls() too. Input and position are 0
    // because they have a meaning for a get only.
    l.calls.push_back(Call{how, 0, 0, record});
    const char* verb = how == Call::put ? "opPutField" : "opFreeImage";
    // A null pointer ends up as foreign as well, since no entry has a null key.
    auto it = l.entries.find(record);
    if (it == l.entries.end()) {
        l.pending.foreign++;
        l.pending.problems.push_back(std::string(verb) + " was given a record the host never handed out");
        return false;
    }
    Entry& e = *it->second;
    // Each return after the first counts: a record given back three times adds 2 to returnedTwice
    // and two problem lines.
    if (++e.returns > 1) {
        l.pending.returnedTwice++;
        l.pending.problems.push_back(std::string(verb) + " was given the record of " + describe(e) +
                                     " after it had already come back");
        return false;
    }
    if (field)
        *field = e.field;
    return true;
}

const std::vector<Call>& calls() { return ledger().calls; }

Audit audit()
{
    Ledger& l = ledger();
    Audit result = std::move(l.pending);
    // Has to run before the clear below, as describe() reads the entries.
    for (auto& [record, entry] : l.entries) {
        if (entry->returns == 0) {
            result.neverReturned++;
            result.problems.push_back("the record of " + describe(*entry) + " was never given back");
        }
    }
    l.entries.clear();
    l.calls.clear();
    // Moving an Audit only copies its plain counters, so without this reset they would be counted
    // again in the next period.
    l.pending = Audit{};
    return result;
}

}  // namespace fxhost

extern "C" FXHOST_EXPORT int32_t opFreeImage(Yuv8Image* image)
{
    // The plug-in gets 0 even when the ledger refuses the record; the problem surfaces at the next
    // audit().
    fxhost::ledgerReturn(image, fxhost::Call::free, nullptr);
    return 0;
}
