// description_test.cpp -- every plug-in's description list and option record, read from its
// directly linked effect object as a host reads them.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <sstream>
#include <string>
#include <vector>

#include "operator.h"

namespace {

// Loads each plug-in listed in WIPES_DIRECT_PLUGINS, takes the tag list from its GetOperatorInfo
// and compares it with the table row found by file name. The paths reach the one test body as
// parameters, so each plug-in passes or fails under its own name. Tag order is checked before the
// values, which are then read by position. The list and what it points to are read before dlclose,
// as the library may be unmapped there.
struct Expected {
    const char* plugin;
    const char* revision;
    // When false, the list must carry no opTagOption, and the label, listKind and entries of the
    // row are not looked at.
    bool hasOption;
    int16_t label;
    int32_t listKind;
    std::vector<int32_t> entries;  // without the terminating 0
};

const Expected expectations[] = {
    {"wipe_globe1", "$Id: sphere1.cpp,v 1.2 2001/01/22 15:54:39 jkrause Exp $", false, 0, 0, {}},
    {"wipe_globe2", "$Id: sphere2.cpp,v 1.2 2001/01/22 15:54:40 jkrause Exp $", false, 0, 0, {}},
    {"wipe_fluid1", "$Id: liquid1.cpp,v 1.2 2001/01/22 15:54:30 jkrause Exp $", false, 0, 0, {}},
    {"wipe_fluid2", "$Id: liquid2.cpp,v 1.2 2001/01/22 15:54:31 jkrause Exp $", true, 431, 0, {432, 433}},
    {"wipe_diamond", "$Id: karo.cpp,v 1.2 2001/01/22 15:54:29 jkrause Exp $", true, 491, 0, {492, 493}},
    {"wipe_sweep", "$Id: radar.cpp,v 1.2 2001/01/22 15:54:37 jkrause Exp $", true, 481, 0, {482, 483}},
    {"wipe_flap", "$Id: flupp.cpp,v 1.4 2001/01/24 14:30:17 jkrause Exp $", true, 341, 1, {1, 3, 5, 7}},
    {"wipe_page", "$Id: turnover.cpp,v 1.1 2001/01/22 10:57:25 jkrause Exp $", true, 361, 1, {1, 3, 5, 7}},
    {"wipe_thaw", "$Id: melt.cpp,v 1.3 2001/01/22 15:54:32 jkrause Exp $", true, 351, 0, {352, 353}},
    {"wipe_pull", "$Id: stretch.cpp,v 1.3 2001/01/22 15:54:43 jkrause Exp $", true, 371, 1, {1, 3, 5, 7}},
};

std::vector<std::string> builtPlugins()
{
    std::vector<std::string> paths;
    // Empty pieces are dropped, so "a.so::b.so" gives two paths and an empty list gives no tests.
    std::stringstream list(WIPES_DIRECT_PLUGINS);
    for (std::string path; std::getline(list, path, ':');)
        if (!path.empty())
            paths.push_back(path);
    return paths;
}

// Matches the part after the last '/' against the plug-in name plus ".so"; a path without '/' is
// compared whole, since npos + 1 is 0.
const Expected* expectationFor(const std::string& path)
{
    for (const Expected& e : expectations)
        if (path.size() > 3 && path.substr(path.rfind('/') + 1) == std::string(e.plugin) + ".so")
            return &e;
    return nullptr;
}

using GetInfo = OperatorTag* (*)();

class Description : public ::testing::TestWithParam<std::string> {};

TEST_P(Description, ListsTheTaggedValuesInOrder)
{
    const Expected* e = expectationFor(GetParam());
    ASSERT_NE(e, nullptr) << GetParam() << " has no expectation";
    // RTLD_LOCAL keeps the GetOperatorInfo that each plug-in exports out of the lookup scope of
    // libraries loaded later.
    void* lib = dlopen(GetParam().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto getInfo = reinterpret_cast<GetInfo>(dlsym(lib, "GetOperatorInfo"));
    ASSERT_NE(getInfo, nullptr);
    OperatorTag* list = getInfo();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(getInfo(), list) << "every call returns the same static list";

    std::vector<uint32_t> tags;
    // The limit of 16 ends the walk when the end tag is missing; the longest expected list has 6
    // tags.
    for (const OperatorTag* t = list; t->tag != opTagEnd && tags.size() < 16; ++t)
        tags.push_back(t->tag);
    std::vector<uint32_t> expectedTags = {opTagHost00, opTagHost01, opTagAction, opTagRevision, opTagHost0D};
    if (e->hasOption)
        expectedTags.insert(expectedTags.begin() + 2, opTagOption);
    // Fatal, because the reads below trust this order: the action is list[3] with an option and
    // list[2] without.
    ASSERT_EQ(tags, expectedTags);

    size_t i = 0;
    EXPECT_EQ(list[i++].value.number, 0);
    EXPECT_EQ(list[i++].value.number, 0);
    if (e->hasOption) {
        auto* option = static_cast<const OperatorOption*>(list[i++].value.pointer);
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->reserved, 0);
        EXPECT_EQ(option->label, e->label);
        EXPECT_EQ(option->listKind, e->listKind);
        EXPECT_EQ(option->value, 0);
        std::vector<int32_t> entries;
        for (const int32_t* p = option->entries; *p != 0 && entries.size() < 8; ++p)
            entries.push_back(*p);
        EXPECT_EQ(entries, e->entries);
        EXPECT_EQ(option->entries[entries.size()], 0) << "entries end with 0";
    }
    EXPECT_NE(list[i++].value.action, nullptr);
    EXPECT_STREQ(static_cast<const char*>(list[i++].value.pointer), e->revision);
    EXPECT_EQ(list[i++].value.number, 1);
    dlclose(lib);
}

INSTANTIATE_TEST_SUITE_P(Built, Description, ::testing::ValuesIn(builtPlugins()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Test names may not hold '/' or '.', so "/x/wipe_flap.so" becomes
                             // "wipe_flap".
                             std::string name = info.param.substr(info.param.rfind('/') + 1);
                             return name.substr(0, name.find('.'));
                         });
// Without this, googletest reports a failure when the plug-in list is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Description);

}  // namespace
