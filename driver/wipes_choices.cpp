// wipes_choices.cpp -- names for option labels and entries.
//
// Lists of kind 1 hold direction codes, which name themselves: 1, 3, 5 and 7 are the directions
// in which the picture moves, up, right, down and left. Lists of kind 0 hold entry numbers
// that continue their label's numbering (label + 1, label + 2, ...), so a label names its list;
// the names of the plug-ins' own lists come from plugins.table (its names column), and the
// build refuses a kind-0 option there without them. A plug-in from elsewhere keeps its numbers.
#include "wipes_choices.h"

#include <ctype.h>

#include "wipes_description.h"

namespace {

// One entry of a kind-0 list the host knows: its label, the entry number, what the option
// chooses and the entry's name.
struct KnownEntry {
    int32_t label;
    int32_t entry;
    const char* title;
    const char* name;
};

const KnownEntry choicesKnown[] = {
#include "plugin_options.inc"
    {0, 0, nullptr, nullptr},  // ends the list, which has no other row where no option is of kind 0
};

const KnownEntry* choicesLookup(int32_t label, int32_t entry, bool anyEntry)
{
    for (const KnownEntry* k = choicesKnown; k->title != nullptr; k++)
        if (k->label == label && (anyEntry || k->entry == entry))
            return k;
    return nullptr;
}

std::string choicesDirection(int32_t code)
{
    switch (code) {
    case 1: return "up";
    case 3: return "right";
    case 5: return "down";
    case 7: return "left";
    default: return "code " + std::to_string(code);
    }
}

std::string choicesSquash(const std::string& s)
{
    std::string out;
    // The cast to unsigned char matters, since tolower is undefined for negative char values.
    for (char c : s)
        if (c != ' ' && c != '-' && c != '_')
            out.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
    return out;
}

}  // namespace

OptionDescription choicesDescribe(const OperatorOption& option)
{
    OptionDescription d;
    d.label = option.label;
    d.listKind = option.listKind;
    const KnownEntry* known = d.listKind == 0 ? choicesLookup(d.label, 0, true) : nullptr;
    if (d.listKind == 1)
        d.title = "direction of motion";
    else if (known)
        d.title = known->title;
    else
        d.title = "option " + std::to_string(d.label);
    for (int32_t i = 0; i < descriptionChoiceCount(option); i++) {
        int32_t entry = option.entries[i];
        const KnownEntry* named = known ? choicesLookup(d.label, entry, false) : nullptr;
        std::string name;
        if (d.listKind == 1)
            name = choicesDirection(entry);
        else if (named)
            name = named->name;
        else
            name = "entry " + std::to_string(entry);
        d.choices.push_back(OptionChoice{i, entry, name});
    }
    return d;
}

int32_t choicesFind(const OptionDescription& option, const std::string& text)
{
    // At most five digits count as a number, so std::stoi sees no more than 99999 and cannot
    // overflow. Longer digit strings are compared as names. An index past the end yields -1
    // without trying names.
    bool number = !text.empty() && text.size() < 6;
    for (char c : text)
        number = number && isdigit(static_cast<unsigned char>(c));
    if (number) {
        int32_t index = std::stoi(text);
        return index < static_cast<int32_t>(option.choices.size()) ? index : -1;
    }
    // Both sides are squashed, so "Slide_In" and "slide in" meet as "slidein"; the first match
    // wins.
    for (const OptionChoice& c : option.choices)
        if (choicesSquash(c.name) == choicesSquash(text))
            return c.index;
    return -1;
}

std::string choicesFileName(const std::string& name)
{
    std::string out;
    for (char c : name)
        out.push_back(c == ' ' ? '-' : c);
    return out;
}

std::string choicesDetail(const OptionDescription& option, const OptionChoice& choice)
{
    return "label " + std::to_string(option.label) + (option.listKind == 1 ? ", code " : ", entry ") +
           std::to_string(choice.entry);
}
