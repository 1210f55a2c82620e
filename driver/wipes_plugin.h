// wipes_plugin.h -- one plug-in loaded as the host loads it: its two exports, its description
// list and option record, and the action messages sent through OperatorAction.
#pragma once
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "operator.h"
#include "wipes_choices.h"

class Plugin {
public:
    // Loads path and reads its description list; throws WipesError naming the file when it is
    // missing, not loadable, without both exports, or when GetOperatorInfo gives null or a
    // list without end tag or action entry.
    explicit Plugin(const std::string& path);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& path() const { return path_; }
    // The file name without folder and extension: "wipe_flap".
    const std::string& name() const { return name_; }
    const OperatorTag* description() const { return list_; }
    std::string revision() const { return revision_; }
    // The option and the host's names for it; empty when the plug-in offers none.
    const std::optional<OptionDescription>& option() const { return option_; }
    // Writes the option's value (the index of the chosen entry).
    void setOption(int32_t index);

    // Sends one action message through the exported OperatorAction; the result is the plug-in's.
    int32_t act(uint16_t action, int32_t length, int32_t position);

private:
    std::string path_, name_;
    void* handle_ = nullptr;
    OperatorActionFunction action_ = nullptr;
    OperatorTag* list_ = nullptr;
    OperatorOption* optionRecord_ = nullptr;
    std::optional<OptionDescription> option_;
    std::string revision_;
};

// The folder plug-ins are taken from unless --plugins names one: <program's folder>/../plugins.
std::string pluginDefaultFolder();
// The plug-in files (*.so) of folder, sorted by name; throws when the folder cannot be read.
std::vector<std::string> pluginFolderFiles(const std::string& folder);
// A plug-in named on the command line: a path (with a '/' or ending in .so) as it is, else
// <folder>/<name>.so or <folder>/wipe_<name>.so. Throws when none exists.
std::string pluginResolve(const std::string& name, const std::string& folder);
// The revision string at text, read up to its end or a limit.
std::string pluginText(const char* text);
