// wipes_plugin.cpp -- loading plug-ins as shared libraries (wipes_library.h) and talking to them.
#include "wipes_plugin.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "loader.h"
#include "wipes_description.h"
#include "wipes_error.h"
#include "wipes_exports.h"
#include "wipes_guard.h"
#include "wipes_library.h"

// Loads a plug-in's shared object, checks it and passes actions to it. The Plugin constructor
// reads the file's tables, opens it, looks up its two entry points and reads the description list
// that GetOperatorInfo returns; setOption and act then work on the option record and action
// function kept from that. Before this, pluginResolve turns a user's name into a path within a
// folder such as the one pluginDefaultFolder gives. Failures to find or load a plug-in are thrown
// as WipesError.
typedef OperatorTag* (*GetOperatorInfoFunction)(void);

// The longest revision string read.
enum { pluginTextLimit = 256 };

std::string pluginText(const char* text)
{
    if (text == nullptr)
        return "";
    // strnlen stops at the limit, so a text without a terminating zero is read for 256 bytes at
    // the most, and a longer one is cut there.
    return std::string(text, strnlen(text, pluginTextLimit));
}

static std::string pluginBaseName(const std::string& path)
{
    // Strips the folder and the last extension: "plugins/wipe_flap.so" gives "wipe_flap".
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// What each refusal of the loader means, for a user.
static const char* const pluginLoaderFaults[] = {
    "",
    "it is shorter than its header says",
    "it does not start with the a.out magic number",
    "it asks for an uninitialised segment, which the loader does not provide",
    "a table's size is not a whole number of entries",
    "its string table's size is out of range",
    "a relocation patches a word outside its segment",
    "a relocation names a symbol past the symbol table",
    "a relocation names a segment other than code or data",
    "a symbol's name starts outside the string table",
    "a symbol's name runs to the end of the string table",
    "its entry GetOperatorInfo lies outside the code segment",
};

// Why GetOperatorInfo gave null: the plug-in's shell refuses its embedded effect object when
// the loader does, so the same check over the object in the file says which fault it found.
static std::string pluginWhyNull(const std::string& path)
{
    static const char unknown[] = "the plug-in could not set itself up";
    std::vector<unsigned char> object;
    try {
        object = exportsSymbolBytes(path, "EffectObject");
    } catch (const WipesError&) {
        // The cause only adds detail to a failure already being reported, so an error here gives
        // the general text instead of replacing that report.
        return unknown;
    }
    if (object.empty())
        return std::string(unknown) + " (it carries no effect object that the program can find)";
    LoaderImage parts;
    const LoaderFault fault = loaderCheck(object.data(), static_cast<uint32_t>(object.size()), &parts);
    // The fault number indexes pluginLoaderFaults, so the order of its texts has to follow the
    // loader's codes; a code past the end is shown as a number.
    const size_t faults = sizeof pluginLoaderFaults / sizeof pluginLoaderFaults[0];
    if (fault == loaderOk)
        return std::string(unknown) + " (its effect object is sound; it may have had no memory for it)";
    if (static_cast<size_t>(fault) >= faults)
        return "its embedded effect object is damaged (loader fault " + std::to_string(fault) + ")";
    return std::string("its embedded effect object is damaged: ") + pluginLoaderFaults[fault];
}

Plugin::Plugin(const std::string& path) : path_(path), name_(pluginBaseName(path))
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        throw WipesError(path, "no such plug-in: " + errorText(errno));
    // A damaged file is mapped by dlopen all the same and kills the program at its first
    // touch; its tables are read and checked first.
    try {
        exportsList(path);
    } catch (const WipesError& e) {
        const std::string prefix = path + ": ", what = e.what();
        throw WipesError(path, "cannot be loaded as a plug-in: " +
                                   (what.compare(0, prefix.size(), prefix) == 0 ? what.substr(prefix.size()) : what));
    }
    const std::string loading = path + ": loading", describing = path + ": GetOperatorInfo";
    std::string why;
    guardContext(loading.c_str());
    handle_ = libraryOpen(path, why);
    guardContext(nullptr);
    if (handle_ == nullptr)
        throw WipesError(path, "cannot be loaded as a plug-in: " + why);
    auto info = reinterpret_cast<GetOperatorInfoFunction>(librarySymbol(handle_, "GetOperatorInfo"));
    action_ = reinterpret_cast<OperatorActionFunction>(librarySymbol(handle_, "OperatorAction"));
    if (info == nullptr || action_ == nullptr) {
        libraryClose(handle_);
        handle_ = nullptr;
        throw WipesError(path, std::string("does not export ") + (info ? "OperatorAction" : "GetOperatorInfo") +
                                   " (a plug-in exports GetOperatorInfo and OperatorAction)");
    }
    try {
        guardContext(describing.c_str());
        list_ = info();
        if (list_ == nullptr)
            throw WipesError(path, "GetOperatorInfo returned null: " + pluginWhyNull(path));
        const DescriptionList list = descriptionRead(list_);
        if (!list.ended)
            throw WipesError(path, "the description list has " + descriptionUnended());
        if (descriptionFind(list, opTagAction) == nullptr)
            throw WipesError(path, "the description list has no " + descriptionTagName(opTagAction) + " entry");
        optionRecord_ = descriptionOption(list);
        revision_ = pluginText(descriptionRevision(list));
        if (optionRecord_)
            option_ = choicesDescribe(*optionRecord_);
        guardContext(nullptr);
    } catch (...) {
        guardContext(nullptr);
        libraryClose(handle_);
        handle_ = nullptr;
        throw;
    }
}

Plugin::~Plugin()
{
    if (handle_)
        libraryClose(handle_);
}

void Plugin::setOption(int32_t index)
{
    if (optionRecord_)
        optionRecord_->value = index;
}

int32_t Plugin::act(uint16_t action, int32_t length, int32_t position)
{
    return descriptionSendAction(action_, action, length, position);
}

std::string pluginDefaultFolder()
{
    std::string dir = libraryProgramPath();
    if (dir.empty())
        return "plugins";
    dir = dir.substr(0, dir.rfind('/'));
    return libraryRealPath(dir + "/../plugins");
}

std::vector<std::string> pluginFolderFiles(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        throw WipesError(folder, "cannot read the plug-in folder: " + errorText(errno));
    std::vector<std::string> files;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
            files.push_back(folder + "/" + name);
    }
    closedir(dir);
    // readdir promises no order; sorting makes listings, and the choice between equally near
    // names, repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

// Edits (insertions, deletions, substitutions) that turn a into b.
size_t pluginDistance(const std::string& a, const std::string& b)
{
    // One row of the edit table is enough: before round i, row[j] is the distance from the first i
    // - 1 letters of a to the first j of b.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            // Saved before it is overwritten, as it is the diagonal of the next column; row[j - 1]
            // already belongs to the new row.
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The plug-in of the folder whose name (with or without wipe_) is nearest to name, when it is
// near enough to be a misspelling of it: at most a third of its letters differ.
std::string pluginNearest(const std::string& name, const std::string& folder)
{
    static const std::string prefix = "wipe_";
    std::vector<std::string> files;
    try {
        files = pluginFolderFiles(folder);
    } catch (const WipesError&) {
        // An unreadable folder only costs the suggestion; pluginResolve still reports the missing
        // plug-in.
        return "";
    }
    std::string best;
    // One more than the edits allowed, as the test below is strict: 6 letters give 3, so 2 edits
    // pass, while 2 letters give 1, so only an exact match does.
    size_t bestDistance = name.size() / 3 + 1;
    for (const std::string& file : files) {
        // The 4 characters taken off are the slash and ".so".
        std::string plugin = file.substr(folder.size() + 1, file.size() - folder.size() - 4);
        std::string bare = plugin.compare(0, prefix.size(), prefix) == 0 ? plugin.substr(prefix.size()) : plugin;
        size_t d = std::min(pluginDistance(name, plugin), pluginDistance(name, bare));
        if (d < bestDistance)
            best = plugin, bestDistance = d;
    }
    return best;
}

}  // namespace

std::string pluginResolve(const std::string& name, const std::string& folder)
{
    // A path or file name is returned unchecked; the Plugin constructor reports one that does not
    // exist.
    if (name.find('/') != std::string::npos ||
        (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0))
        return name;
    // The name as typed comes first, so flap.so wins over wipe_flap.so when both exist.
    for (const std::string& candidate : {folder + "/" + name + ".so", folder + "/wipe_" + name + ".so"}) {
        if (access(candidate.c_str(), F_OK) == 0)
            return candidate;
    }
    const std::string nearest = pluginNearest(name, folder);
    throw WipesError(name, "no such plug-in in " + folder +
                               (nearest.empty() ? "" : "; did you mean " + nearest + "?") +
                               " (wipes list shows the plug-ins there)");
}
