// wipes_lending.cpp -- the field-lending cycle over the host libraries' source and ledger.
#include "wipes_lending.h"

#include <utility>

#include "wipes_error.h"
#include "wipes_guard.h"

// The result opPutField gives a plug-in when the host program sets no sink.
static const int32_t lendingPutResult = 0;

LendingCycle::LendingCycle(std::string label, int32_t length, LendingSender send)
    : label_(std::move(label)), length_(length), sender_(std::move(send))
{
    fxhost::audit();  // whatever an earlier user left is not this cycle's
    fxhost::setSink(nullptr);
    // The source captures this, so the cycle must stay at one address while it is installed; the
    // destructor takes it out again.
    fxhost::setSource([this](int32_t input, int32_t position, fxhost::Field& field) {
        return lent(input, position, field);
    });
}

LendingCycle::~LendingCycle()
{
    fxhost::setSource(nullptr);
    fxhost::setSink(nullptr);
}

bool LendingCycle::lent(int32_t input, int32_t position, fxhost::Field& field) const
{
    // Refuses a fetch while nothing is lent, at a position other than the lent one, or of a field
    // without data: with position 3 lent, a fetch at 4 gets nothing. The input test also keeps the
    // array index below in range.
    if (!lending_ || position != position_ || (input != 0 && input != 1) || fields_[input].data == nullptr)
        return false;
    field = fields_[input];
    return true;
}

void LendingCycle::lend(int32_t position, const fxhost::Field& field0, const fxhost::Field& field1)
{
    // Stays in force for every later action until open or close turns it off, so a render after
    // either needs a new lend first.
    lending_ = true;
    position_ = position;
    fields_[0] = field0;
    fields_[1] = field1;
}

std::string LendingCycle::open()
{
    lending_ = false;
    return send(opActionOpen, 0);
}

std::string LendingCycle::close()
{
    lending_ = false;
    return send(opActionClose, length_);
}

// Ends the libraries' accounting period: "" when every record came back exactly once.
static std::string lendingSettle(const std::string& what)
{
    fxhost::Audit audit = fxhost::audit();
    if (audit.clean())
        return "";
    // Relies on an audit that is not clean holding at least one problem: with three, the first is
    // quoted and 2 more are counted.
    const size_t more = audit.problems.size() - 1;
    return what + ": " + audit.problems.front() +
           (more > 0 ? " (and " + std::to_string(more) + " more record problems)" : "");
}

std::string LendingCycle::send(uint16_t action, int32_t position)
{
    const std::string what = lendingActionName(action, position);
    const std::string context = label_ + ": " + what;
    // Set just around the sender, so that a crash there is reported under this action's name, and
    // cleared before the cycle's own checks run.
    guardContext(context.c_str());
    answer_ = sender_(action, length_, position);
    guardContext(nullptr);
    calls_ = fxhost::calls();  // the audit clears the libraries' log
    return lendingSettle(what);
}

std::string LendingCycle::render()
{
    std::string problem = send(opActionRender, position_);
    // A record problem takes precedence; renderProblem runs only once the records have settled,
    // and reads the answer and calls that send stored.
    return problem.empty() ? renderProblem() : problem;
}

// The input whose fetch handed out record, -1 for none; a record is fetched before it can
// come back.
static int32_t lendingInputOf(const std::vector<fxhost::Call>& calls, const Yuv8Image* record)
{
    // Records are matched by address, and the first fetch that gave this one decides the input.
    for (const fxhost::Call& c : calls)
        if (c.kind == fxhost::Call::get && c.record == record)
            return c.input;
    return -1;
}

// What the render just sent broke beyond its records, which came back exactly once.
std::string LendingCycle::renderProblem() const
{
    const std::string what = lendingActionName(opActionRender, position_);
    int32_t puts = 0, field1Puts = 0;
    for (const fxhost::Call& c : calls_) {
        // A fetch at a wrong position is reported at once, ahead of a bad answer or put count.
        if (c.kind == fxhost::Call::get && c.position != position_)
            return what + " fetched field " + std::to_string(c.input) + " for position " + std::to_string(c.position);
        if (c.kind == fxhost::Call::put) {
            puts++;
            field1Puts += lendingInputOf(calls_, c.record) == 1;
        }
    }
    // The order of these checks picks the message: an answer of -1 is named as a failure even when
    // nothing was handed back.
    if (answer_ == -1)
        return what + " failed (the plug-in answered -1)";
    if (puts == 0)
        return what + " answered " + std::to_string(answer_) + " without handing back field 0";
    if (puts == 1 && field1Puts == 1)
        return what + " handed back field 1 instead of field 0";
    // Two puts fail here even if one of them was field 0's.
    if (puts > 1)
        return what + " handed back " + std::to_string(puts) + " records with opPutField, not field 0's alone";
    // Reached only with exactly one put, and that not field 1's, so just the answer remains to
    // compare.
    if (answer_ != lendingPutResult)
        return what + " answered " + std::to_string(answer_) + ", not opPutField's result " +
               std::to_string(lendingPutResult);
    return "";
}

fxhost::Field lendingField(uint8_t* data, int32_t width, int32_t height)
{
    fxhost::Field f;
    f.data = data;
    f.width = f.cropWidth = width;
    f.height = f.cropHeight = height;
    return f;
}

void lendingRequire(const LendingCycle& cycle, const std::string& problem)
{
    if (!problem.empty())
        throw WipesError(cycle.label(), problem);
}

std::string lendingActionName(uint16_t action, int32_t position)
{
    switch (action) {
    case opActionOpen: return "the open action";
    case opActionClose: return "the close action";
    case opActionRender: return "the render at position " + std::to_string(position);
    default: return "action " + std::to_string(action);
    }
}
