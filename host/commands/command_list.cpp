// command_list.cpp -- `wipes list`: the plug-ins of a folder with revisions and options.
#include <stdio.h>

#include "commands/commands.h"
#include "wipes_error.h"

// Prints one block for each file that pluginFolderFiles() returns, and holds the option lookups
// shared with the commands that render. commandList loads the plug-ins one at a time inside a try,
// so a file that fails gets a row with its reason and turns the exit status to 1 while the rest
// are still listed. Choices travel as numbers: commandChoices turns the option text into them,
// with -1 for a plug-in without an option, and commandChoiceText turns one back into words for a
// summary.
std::string commandPluginFolder(const Arguments& args)
{
    return args.pluginFolder.empty() ? pluginDefaultFolder() : args.pluginFolder;
}

// An empty option selects the whole list in its order, so a caller that takes front() gets the
// first entry. A given option yields exactly one number, or an error that names the entries.
std::vector<int32_t> commandChoices(const Plugin& plugin, const std::string& option)
{
    const auto& d = plugin.option();
    if (!d) {
        if (!option.empty())
            throw WipesError(plugin.path(), "has no option, so --option " + option + " cannot be set");
        return {-1};
    }
    if (option.empty()) {
        std::vector<int32_t> all;
        for (const OptionChoice& c : d->choices)
            all.push_back(c.index);
        return all;
    }
    int32_t index = choicesFind(*d, option);
    if (index < 0) {
        std::string names;
        for (const OptionChoice& c : d->choices)
            names += (names.empty() ? "" : ", ") + std::to_string(c.index) + " " + c.name;
        throw WipesError(plugin.path(), "has no entry '" + option + "' in its " + d->title + " (" + names + ")");
    }
    return {index};
}

std::string commandChoiceText(const Plugin& plugin, int32_t index)
{
    const auto& d = plugin.option();
    // The number is used as a position in choices, so -1 and numbers past the end must be turned
    // away before the cast to size_t.
    if (!d || index < 0 || index >= static_cast<int32_t>(d->choices.size()))
        return plugin.name();
    const OptionChoice& c = d->choices[static_cast<size_t>(index)];
    return plugin.name() + ", " + c.name + " (" + choicesDetail(*d, c) + ")";
}

static void listOne(const Plugin& p)
{
    printf("%s\n", p.name().c_str());
    printf("  file      %s\n", p.path().c_str());
    printf("  revision  %s\n", p.revision().empty() ? "(none given)" : p.revision().c_str());
    const auto& d = p.option();
    if (!d) {
        printf("  option    none\n");
        return;
    }
    // The plug-in's own numbers (label, codes, entries) are not what --option takes; the
    // choices are shown as --option takes them, by number or by name.
    printf("  option    %s  [label %d, list kind %d]; --option takes:\n", d->title.c_str(), d->label, d->listKind);
    for (const OptionChoice& c : d->choices)
        printf("    %d  %s\n", c.index, c.name.c_str());
}

// A file of the folder that cannot be used: a row of its own, with the reason.
static void listUnusable(const std::string& file, const std::string& problem)
{
    size_t slash = file.rfind('/');
    std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
    // "fx/diamond.so" has become "diamond.so" and now becomes "diamond"; a name without a dot
    // stays whole, since rfind gives npos.
    name = name.substr(0, name.rfind('.'));
    const std::string prefix = file + ": ";
    printf("%s\n", name.c_str());
    printf("  file      %s\n", file.c_str());
    printf("  unusable  %s\n", (problem.compare(0, prefix.size(), prefix) == 0 ? problem.substr(prefix.size()) : problem).c_str());
}

int commandList(const Arguments& args)
{
    if (!args.positional.empty())
        throw WipesUsage("wipes list takes no operands");
    std::string folder = commandPluginFolder(args);
    std::vector<std::string> files = pluginFolderFiles(folder);
    if (files.empty()) {
        printf("no plug-ins in %s\n", folder.c_str());
        return 0;
    }
    int status = 0;
    for (const std::string& file : files) {
        try {
            Plugin p(file);
            listOne(p);
        } catch (const WipesError& e) {
            listUnusable(file, e.what());
            // Flushed so that the row comes out before the message when both streams end in the
            // same place.
            fflush(stdout);
            fprintf(stderr, "wipes: %s\n", e.what());
            status = 1;
        }
    }
    return status;
}
