// wipes_description.h -- reading a plug-in's description list as a host does: the entries
// before the end tag, read no further than a limit so that a list without one is reported
// instead of overrun, and the entries a host takes from it.
#pragma once
#include <stdint.h>

#include <string>

#include "operator.h"

// Entries of a description list read before it is taken as having no end, and entries of an
// option's zero-terminated list read before it is taken as damaged.
enum { descriptionMaxTags = 64, descriptionMaxChoices = 64 };

// The entries of a list before its end tag.
struct DescriptionList {
    const OperatorTag* entries = nullptr;
    int32_t count = 0;   // entries before the end tag; descriptionMaxTags when none was found
    bool ended = false;  // the end tag lies within descriptionMaxTags entries
};

// Reads list up to its end tag or the limit; null reads as an empty list without end.
DescriptionList descriptionRead(const OperatorTag* list);
// The entry carrying tag, or null. Of several, the last counts: a later entry overrides an
// earlier one.
const OperatorTag* descriptionFind(const DescriptionList& list, uint32_t tag);
// How many entries carry tag.
int32_t descriptionCount(const DescriptionList& list, uint32_t tag);
// The values of the action, option and revision entries; null when the list has none.
OperatorActionFunction descriptionAction(const DescriptionList& list);
OperatorOption* descriptionOption(const DescriptionList& list);
const char* descriptionRevision(const DescriptionList& list);
// What a list without end tag lacks, for messages: "no end tag within 64 entries".
std::string descriptionUnended();
// A tag by name ("end", "action", "option", "revision"), others as "0x4F50450D".
std::string descriptionTagName(uint32_t tag);
// Entries of option's list before its terminating 0, read up to descriptionMaxChoices (which
// is the result when there is no 0 within it); 0 when the list is null.
int32_t descriptionChoiceCount(const OperatorOption& option);

// Sends one action message through a plug-in's action function: the code, the transition's
// length and the position, every other byte zero. The result is the plug-in's.
int32_t descriptionSendAction(OperatorActionFunction action, uint16_t code, int32_t length,
                              int32_t position);
