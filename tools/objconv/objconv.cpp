// objconv.cpp -- turns a plug-in's COFF modules into its EffectObject image file.
//
//   objconv --plugin NAME --bindings N:NAME,... --output FILE.aout [--listing FILE] INPUT...
//
// Each INPUT is a COFF object (one module; its label is the file's name) or an ar archive
// (its members join as needed, each labelled with its member name). Any fault is a build
// error: the output is not written, every fault is printed, and the exit status is 1.
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert.h"

namespace {

bool readFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile(const std::string& path, const void* bytes, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)bytes, (std::streamsize)size);
    return (bool)out;
}

std::string baseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isArchive(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 8 && std::string(bytes.begin(), bytes.begin() + 8) == "!<arch>\n";
}

// Reads one input; false with a message.
bool readInput(const std::string& path, ConvertInput* input, std::string* error)
{
    std::vector<uint8_t> bytes;
    if (!readFile(path, &bytes)) {
        *error = path + ": cannot be read";
        return false;
    }
    if (!isArchive(bytes)) {
        input->module.label = baseName(path);
        return coffRead(bytes, input->module.label, &input->module.object, error);
    }
    input->archive = true;
    std::vector<ArchiveMember> members;
    if (!coffReadArchive(bytes, &members, error)) {
        *error = path + ": " + *error;
        return false;
    }
    for (const ArchiveMember& m : members) {
        ConvertModule module;
        module.label = m.name;
        if (!coffRead(m.bytes, baseName(path) + "(" + m.name + ")", &module.object, error))
            return false;
        input->members.push_back(std::move(module));
    }
    return true;
}

int usage()
{
    fprintf(stderr, "usage: objconv --plugin NAME --bindings N:NAME,... --output FILE "
                    "[--listing FILE] INPUT...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string plugin, bindingText, output, listing;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--plugin" && hasValue)
            plugin = argv[++i];
        else if (arg == "--bindings" && hasValue)
            bindingText = argv[++i];
        else if (arg == "--output" && hasValue)
            output = argv[++i];
        else if (arg == "--listing" && hasValue)
            listing = argv[++i];
        else if (arg.compare(0, 2, "--") == 0)
            return usage();
        else
            paths.push_back(arg);
    }
    if (plugin.empty() || output.empty() || paths.empty())
        return usage();
    remove(output.c_str());  // a failed conversion leaves no stale image behind

    std::string error;
    std::vector<ConvertBinding> bindings;
    if (!convertParseBindings(bindingText, &bindings, &error)) {
        fprintf(stderr, "objconv: %s: %s\n", plugin.c_str(), error.c_str());
        return 1;
    }
    std::vector<ConvertInput> inputs(paths.size());
    for (size_t i = 0; i < paths.size(); i++) {
        if (!readInput(paths[i], &inputs[i], &error)) {
            fprintf(stderr, "objconv: %s: %s\n", plugin.c_str(), error.c_str());
            return 1;
        }
    }
    ConvertResult result;
    std::vector<std::string> errors;
    if (!convertObject(plugin, inputs, bindings, &result, &errors)) {
        for (const std::string& e : errors)
            fprintf(stderr, "objconv: %s\n", e.c_str());
        return 1;
    }
    if (!writeFile(output, result.image.data(), result.image.size()) ||
        (!listing.empty() && !writeFile(listing, result.listing.data(), result.listing.size()))) {
        fprintf(stderr, "objconv: %s: cannot write %s\n", plugin.c_str(), output.c_str());
        remove(output.c_str());
        return 1;
    }
    return 0;
}
