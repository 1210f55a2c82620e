// wipes_description.cpp -- description lists read within their limits.
#include "wipes_description.h"

#include <stdio.h>
#include <string.h>

namespace {

// Reads a plug-in's tagged list by first measuring it and then searching only the measured part.
// descriptionRead sets the count that the find and count functions rely on, and the typed getters
// build on descriptionFind. Results point into the plug-in's own memory, so they are valid only as
// long as that list is.
struct TagName {
    uint32_t tag;
    const char* name;
};

const TagName descriptionTagNames[] = {
    {opTagEnd, "end"},
    {opTagAction, "action"},
    {opTagOption, "option"},
    {opTagRevision, "revision"},
};

}  // namespace

DescriptionList descriptionRead(const OperatorTag* list)
{
    DescriptionList d;
    d.entries = list;
    if (list == nullptr)
        return d;
    // The limit is tested before the entry is read, so index 64 is never touched. An end tag at
    // index 63 gives count 63 and ended true; 64 entries without one give count 64 and ended
    // false.
    while (d.count < descriptionMaxTags && list[d.count].tag != opTagEnd)
        d.count++;
    d.ended = d.count < descriptionMaxTags;
    return d;
}

const OperatorTag* descriptionFind(const DescriptionList& list, uint32_t tag)
{
    const OperatorTag* found = nullptr;
    for (int32_t i = 0; i < list.count; i++)
        if (list.entries[i].tag == tag)
            found = &list.entries[i];
    return found;
}

int32_t descriptionCount(const DescriptionList& list, uint32_t tag)
{
    int32_t n = 0;
    for (int32_t i = 0; i < list.count; i++)
        n += list.entries[i].tag == tag;
    return n;
}

OperatorActionFunction descriptionAction(const DescriptionList& list)
{
    const OperatorTag* t = descriptionFind(list, opTagAction);
    return t ? t->value.action : nullptr;
}

// The host writes the option's value, so the record is handed out writable.
OperatorOption* descriptionOption(const DescriptionList& list)
{
    const OperatorTag* t = descriptionFind(list, opTagOption);
    return t ? static_cast<OperatorOption*>(const_cast<void*>(t->value.pointer)) : nullptr;
}

const char* descriptionRevision(const DescriptionList& list)
{
    const OperatorTag* t = descriptionFind(list, opTagRevision);
    return t ? static_cast<const char*>(t->value.pointer) : nullptr;
}

std::string descriptionUnended()
{
    return "no end tag within " + std::to_string(descriptionMaxTags) + " entries";
}

std::string descriptionTagName(uint32_t tag)
{
    for (const TagName& n : descriptionTagNames)
        if (n.tag == tag)
            return n.name;
    char hex[16];
    snprintf(hex, sizeof hex, "0x%08X", tag);
    return hex;
}

int32_t descriptionChoiceCount(const OperatorOption& option)
{
    int32_t n = 0;
    // The order of the tests guards the read: null first, then the limit, then the entry itself.
    while (option.entries != nullptr && n < descriptionMaxChoices && option.entries[n] != 0)
        n++;
    return n;
}

int32_t descriptionSendAction(OperatorActionFunction action, uint16_t code, int32_t length,
                              int32_t position)
{
    OperatorMessage message;
    // Clearing the whole record first gives the fields not set below a defined zero. The message
    // lives on this stack frame, so it is gone once the call returns. The action must not be null
    // here, though descriptionAction can return null.
    memset(&message, 0, sizeof message);
    message.action = code;
    message.length = length;
    message.position = position;
    return action(&message);
}
