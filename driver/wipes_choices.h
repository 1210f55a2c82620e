// wipes_choices.h -- the host's own texts for a plug-in's option: the plug-ins carry only
// numbers (a label, a list kind and entries), the host gives them names.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "operator.h"

struct OptionChoice {
    int32_t index;  // the value the host writes into the option record
    int32_t entry;  // the plug-in's entry: a code of kind 1, an entry number of kind 0
    std::string name;
};

struct OptionDescription {
    int32_t label = 0;
    int32_t listKind = 0;
    std::string title;  // what the option chooses
    std::vector<OptionChoice> choices;
};

// Names the option and its entries; unknown labels and codes keep their numbers as names.
OptionDescription choicesDescribe(const OperatorOption& option);
// The entry meant by text: a 0-based index, or a name (case, blanks, '-' and '_' do not matter).
// -1 when nothing matches.
int32_t choicesFind(const OptionDescription& option, const std::string& text);
// The numbers behind a choice: "label 341, code 1" or "label 351, entry 352".
std::string choicesDetail(const OptionDescription& option, const OptionChoice& choice);
// A name usable in file names: "slide in" becomes "slide-in".
std::string choicesFileName(const std::string& name);
