// render_host.cpp -- drives one plug-in library over patterned clips through the host libraries.
#include "render_host.h"

#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "fxhost.h"
#include "operator.h"
#include "wipes_description.h"

// Loads a plug-in, feeds it two generated clips and turns each field it hands back into a record
// that can be written as a text line and parsed again. renderPlugin walks option values, sizes and
// lengths, and renderTransition sends the open, render and close actions for each combination.
// Both share a Session with the host callbacks: the source copies input pictures out of it, and
// the sink leaves the size and checksum there for the render loop to pick up. The callbacks must
// be in place before the first action and removed before the Session goes.
RenderPlan renderDefaultPlan()
{
    return RenderPlan{{{720, 288}, {1920, 1080}}, {25, 50}};
}

namespace {

using GetInfo = OperatorTag* (*)(void);

// The library's GetOperatorInfo export, kept loaded until the object goes.
class Library {
public:
    // Ends with either getInfo set or the reason in why, so callers need to test getInfo alone.
    explicit Library(const std::string& path)
    {
#if defined(_WIN32)
        handle = LoadLibraryA(path.c_str());
        if (handle != nullptr)
            getInfo = reinterpret_cast<GetInfo>(reinterpret_cast<void*>(GetProcAddress(handle, "GetOperatorInfo")));
        else
            why = "LoadLibrary failed with error " + std::to_string(GetLastError());
#else
        // RTLD_NOW resolves every function at load, so a missing symbol fails here with a message
        // and not in the middle of a render.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
            getInfo = reinterpret_cast<GetInfo>(dlsym(handle, "GetOperatorInfo"));
        else
            why = dlerror();
#endif
        // The library did load in this case, so handle stays set and the destructor still unloads
        // it.
        if (handle != nullptr && getInfo == nullptr)
            why = "no GetOperatorInfo export";
    }
    ~Library()
    {
#if defined(_WIN32)
        if (handle != nullptr)
            FreeLibrary(handle);
#else
        if (handle != nullptr)
            dlclose(handle);
#endif
    }
    // A copy would release the same handle a second time.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    GetInfo getInfo = nullptr;
    std::string why;

private:
#if defined(_WIN32)
    HMODULE handle;
#else
    void* handle;
#endif
};

// One clip's picture at one size: bytes from a fixed linear congruential sequence per input,
// so every pixel and chroma byte differs from its neighbours and between the clips.
std::vector<uint8_t> clipPicture(int32_t input, const RenderSize& size)
{
    std::vector<uint8_t> picture((size_t)yuv8ImageSize(size.width, size.height));
    // Adding 1 keeps the seed of input 0 from being zero and gives the two clips different
    // sequences.
    uint32_t state = 0x9E3779B9u * (uint32_t)(input + 1);
    for (uint8_t& b : picture) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a sequence repeat quickly; the lowest
        // one merely alternates.
        b = (uint8_t)(state >> 24);
    }
    return picture;
}

struct Session {
    RenderSize size;
    std::vector<uint8_t> clips[2];
    std::vector<uint8_t> fields[2];  // the copies handed to the plug-in for one render
    bool handedBack = false;
    uint32_t crc = 0, bytes = 0;
};

void installHost(Session& session)
{
    fxhost::setSource([&session](int32_t input, int32_t, fxhost::Field& field) {
        if (input != 0 && input != 1)
            return false;
        std::vector<uint8_t>& copy = session.fields[input];
        // A fresh copy for every request, so a plug-in that writes into its input cannot change
        // the fields rendered later. The pointer handed out stays good until the same input is
        // requested again.
        copy = session.clips[input];
        field.data = copy.data();
        field.width = session.size.width;
        field.height = session.size.height;
        field.cropX = field.cropY = 0;
        field.cropWidth = session.size.width;
        field.cropHeight = session.size.height;
        return true;
    });
    fxhost::setSink([&session](const fxhost::Field& field) {
        session.handedBack = true;
        session.bytes = (uint32_t)yuv8ImageSize(field.width, field.height);
        // Checksummed inside the callback, so nothing relies on the field's data outliving the
        // call.
        session.crc = renderCrc32(field.data, session.bytes);
        return 0;
    });
}

int32_t sendAction(OperatorActionFunction action, uint16_t code, int32_t length, int32_t position)
{
    return descriptionSendAction(action, code, length, position);
}

bool renderTransition(OperatorActionFunction action, Session& session, RenderRecord base,
                      std::vector<RenderRecord>& records, std::string& error)
{
    sendAction(action, opActionOpen, base.length, 0);
    // Both ends are included: length 25 gives 26 fields, positions 0 to 25.
    for (int32_t position = 0; position <= base.length; position++) {
        // Cleared before each render; otherwise a position that hands nothing back would be
        // recorded with the previous field's checksum.
        session.handedBack = false;
        RenderRecord r = base;
        r.position = position;
        // The result is recorded but not judged here; only a missing field stops the transition.
        r.result = sendAction(action, opActionRender, base.length, position);
        if (!session.handedBack) {
            error = renderFormat(r) + ": no field was handed back";
            return false;
        }
        r.size = session.bytes;
        r.crc = session.crc;
        records.push_back(r);
    }
    sendAction(action, opActionClose, base.length, 0);
    // Audited after close, once the plug-in has had its chance to give back what it held since
    // open.
    fxhost::Audit audit = fxhost::audit();
    if (!audit.clean()) {
        error = renderFormat(base) + ": " + (audit.problems.empty() ? "ledger not clean" : audit.problems[0]);
        return false;
    }
    return true;
}

}  // namespace

uint32_t renderCrc32(const uint8_t* bytes, size_t size)
{
    static uint32_t table[256];
    // Entry 0 of the table is 0 even when built, so entry 1 is the first that can show whether the
    // table has been filled.
    if (table[1] == 0) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    }
    // Starting from all ones and inverting at the end makes empty input give 0; bytes is not read
    // then and may be null.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string renderFormat(const RenderRecord& r)
{
    char line[256];
    snprintf(line, sizeof line, "%s option %d %dx%d length %d position %d result %d size %u crc %08x",
             r.plugin.c_str(), (int)r.option, (int)r.width, (int)r.height, (int)r.length, (int)r.position,
             (int)r.result, (unsigned)r.size, (unsigned)r.crc);
    return line;
}

bool renderParse(const std::string& line, RenderRecord& r)
{
    char plugin[64];
    int option, width, height, length, position, result;
    unsigned size, crc;
    int used = 0;
    // %n is not counted among the nine conversions; it stores how much was read, so a line with
    // trailing text is rejected. %63s stops at white space, so a plug-in name containing a space
    // does not parse. r is untouched on failure.
    if (sscanf(line.c_str(), "%63s option %d %dx%d length %d position %d result %d size %u crc %8x%n", plugin,
               &option, &width, &height, &length, &position, &result, &size, &crc, &used) != 9 ||
        (size_t)used != line.size())
        return false;
    r = RenderRecord{plugin, option, width, height, length, position, result, size, crc};
    return true;
}

bool renderPlugin(const std::string& path, const std::string& name, const RenderPlan& plan,
                  std::vector<RenderRecord>& records, std::string& error)
{
    // Declared first and so destroyed last: the library stays loaded while its description, option
    // record and action function are in use.
    Library library(path);
    if (library.getInfo == nullptr) {
        error = path + ": " + library.why;
        return false;
    }
    OperatorTag* list = library.getInfo();
    if (list == nullptr) {
        error = path + ": GetOperatorInfo gave no description";
        return false;
    }
    const DescriptionList description = descriptionRead(list);
    OperatorActionFunction action = descriptionAction(description);
    OperatorOption* option = descriptionOption(description);
    if (action == nullptr) {
        error = path + ": the description has no action entry";
        return false;
    }

    Session session;
    installHost(session);
    bool ok = true;
    // A plug-in without an option gets one pass, recorded as option -1. With the default plan each
    // pass gives 2 x (26 + 51) = 154 records.
    int32_t options = option != nullptr ? descriptionChoiceCount(*option) : 1;
    for (int32_t value = 0; ok && value < options; value++) {
        if (option != nullptr)
            option->value = value;
        for (size_t s = 0; ok && s < plan.sizes.size(); s++) {
            const RenderSize& size = plan.sizes[s];
            session.size = size;
            for (int32_t input = 0; input < 2; input++)
                session.clips[input] = clipPicture(input, size);
            for (size_t n = 0; ok && n < plan.lengths.size(); n++) {
                RenderRecord base{name, option != nullptr ? value : -1, size.width, size.height, plan.lengths[n], 0, 0, 0, 0};
                ok = renderTransition(action, session, base, records, error);
            }
        }
    }
    // Reached after a failed transition as well, because the loops stop on ok instead of
    // returning.
    if (option != nullptr)
        option->value = 0;
    // The callbacks hold a reference to session, which ends with this function.
    fxhost::setSource(nullptr);
    fxhost::setSink(nullptr);
    return ok;
}
