// wipes_lending.h -- the field-lending cycle: a plug-in's actions sent with fields lent through
// the host libraries, and the account of the lent records settled after each action.
//
// The host libraries (fxhost) wrap every field a plug-in fetches in a record and keep account
// of each record until an audit. A LendingCycle is the one user of their source and sink while
// it lives (the libraries have one of each, so one cycle at a time). It lends field 0 and
// field 1 at one position, sends every action through the sender it was made with, and after
// each action ends the libraries' accounting period and says what the action broke:
//   - every action gives back each record it was handed, exactly once, within the call;
//   - a render also fetches only at its own position, does not answer -1, hands field 0's
//     record back with opPutField and no other record with it, and answers what opPutField
//     answered.
// A problem is one line that begins with the action's name: "the render at position 3: the
// record of field 1 at position 3 was never given back", "the render at position 3 handed back
// field 1 instead of field 0"; "" when the action kept the contract.
//
// The cycle sets no sink, so opPutField answers 0, and it does all of its checking after the
// sender has returned: a sender that times the plug-in's call (the benchmark's) measures the
// plug-in and the libraries' own record keeping, nothing of the cycle.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "fxhost.h"

// Sends one action message to the plug-in and gives back its answer.
using LendingSender = std::function<int32_t(uint16_t action, int32_t length, int32_t position)>;

class LendingCycle {
public:
    // Starts a fresh accounting period with nothing lent. label names the plug-in while one of
    // its actions runs, for the report of a crash ("wipe_flap.so: the render at position 3");
    // length is the transition's, sent with every action.
    LendingCycle(std::string label, int32_t length, LendingSender send);
    // Leaves the libraries no way back to the lent fields.
    ~LendingCycle();
    LendingCycle(const LendingCycle&) = delete;
    LendingCycle& operator=(const LendingCycle&) = delete;

    // The fields the following actions may fetch, at position alone: field0 as input 0, field1
    // as input 1; a field whose data is null is one the host does not have (opGetField gives
    // null). The pictures stay the caller's and must outlive the actions.
    void lend(int32_t position, const fxhost::Field& field0, const fxhost::Field& field1);

    // The open action (position 0) and the close action (position length), each with nothing
    // lent from then on (a fetch gets null): "" or the problem.
    std::string open();
    std::string close();
    // The render at the lent position, checked as a render: "" or the problem.
    std::string render();
    // Any action at position with the fields as lent, its records alone checked: "" or the
    // problem.
    std::string send(uint16_t action, int32_t position);

    // The last action's answer, and the host calls it made in order.
    int32_t answer() const { return answer_; }
    const std::vector<fxhost::Call>& calls() const { return calls_; }
    const std::string& label() const { return label_; }

private:
    bool lent(int32_t input, int32_t position, fxhost::Field& field) const;
    std::string renderProblem() const;

    std::string label_;
    int32_t length_;
    LendingSender sender_;
    bool lending_ = false;
    int32_t position_ = 0;
    fxhost::Field fields_[2];
    int32_t answer_ = 0;
    std::vector<fxhost::Call> calls_;
};

// A field whose rectangle is the whole picture.
fxhost::Field lendingField(uint8_t* data, int32_t width, int32_t height);

// Throws WipesError naming the cycle's label when problem is not "".
void lendingRequire(const LendingCycle& cycle, const std::string& problem);

// An action as problems name it: "the open action", "the close action", "the render at
// position 3", "action 4".
std::string lendingActionName(uint16_t action, int32_t position);
