// wipes_check.cpp -- the points of the host contract and the child processes that run them.
//
// The contract, as a host sees it: the file exports GetOperatorInfo and OperatorAction and
// nothing else; GetOperatorInfo gives one static description list ending in the end tag, whose
// action entry is the export OperatorAction; an unknown action fetches no field and answers 0;
// a render gives every record it fetched back exactly once, in the same call (field 0 by
// opPutField when rendered, by opFreeImage when not; field 1 by opFreeImage), answers
// opPutField's result or -1, writes only field 0's picture inside its crop rectangle, and gives
// the same bytes for the same inputs.
#include "wipes_check.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "fxhost.h"
#include "wipes_description.h"
#include "wipes_error.h"
#include "wipes_exports.h"
#include "wipes_guard.h"
#include "wipes_lending.h"
#include "wipes_picture.h"
#include "yuv8Alloc.h"

namespace {

typedef OperatorTag* (*CheckInfo)(void);

// A test picture's size and the rectangle field 0's record gives. The rectangle's columns are
// even, so that the chroma pairs it owns are exactly those of its pixels.
struct CheckShape {
    int32_t width, height;
    int32_t cropX, cropY, cropWidth, cropHeight;
};

// The picture every point uses: rows that do not fill whole chroma runs of 16, a rectangle
// inside. A short transition.
const CheckShape checkBase = {90, 50, 10, 6, 60, 30};
const int32_t checkLength = 8;
// The further sizes of the size point: rows of whole runs of 16, an odd height with a
// rectangle from an odd row, and a whole HD frame (the rectangle the whole picture).
const CheckShape checkShapes[] = {
    {96, 50, 16, 6, 64, 30},
    {90, 51, 10, 7, 60, 31},
    {1920, 1080, 0, 0, 1920, 1080},
};
const unsigned checkTimeLimit = 20;  // seconds a point may take
// Unknown action codes: 0, 4, the largest, and one whose low byte is the render code.
const uint16_t checkUnknownActions[] = {0, 4, 0xFFFF, 0x0103};

// The plug-in as loaded in a child process.
struct CheckPlugin {
    void* handle = nullptr;
    CheckInfo info = nullptr;
    OperatorActionFunction exported = nullptr;
    OperatorTag* list = nullptr;
    OperatorActionFunction listAction = nullptr;
    OperatorOption* option = nullptr;
};

// Loads path and reads its list; a string problem is thrown when there is nothing to drive.
CheckPlugin checkLoad(const std::string& path, bool needList)
{
    CheckPlugin p;
    std::string open = path.find('/') == std::string::npos ? "./" + path : path;
    p.handle = dlopen(open.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (p.handle == nullptr)
        throw std::string("cannot be loaded: ") + dlerror();
    p.info = reinterpret_cast<CheckInfo>(dlsym(p.handle, "GetOperatorInfo"));
    p.exported = reinterpret_cast<OperatorActionFunction>(dlsym(p.handle, "OperatorAction"));
    if (!needList)
        return p;
    if (p.info == nullptr)
        throw std::string("cannot be checked: no GetOperatorInfo export");
    p.list = p.info();
    if (p.list == nullptr)
        throw std::string("cannot be checked: GetOperatorInfo returned null");
    const DescriptionList list = descriptionRead(p.list);
    p.listAction = descriptionAction(list);
    p.option = descriptionOption(list);
    if (p.exported == nullptr && p.listAction == nullptr)
        throw std::string("cannot be checked: no action to call");
    return p;
}

// Sends one message through the export (or the list's entry when the export is missing); the
// bytes no plug-in reads hold a pattern.
int32_t checkSend(const CheckPlugin& p, uint16_t action, int32_t length, int32_t position)
{
    OperatorMessage m;
    memset(&m, 0xA5, sizeof m);
    m.action = action;
    m.length = length;
    m.position = position;
    return (p.exported ? p.exported : p.listAction)(&m);
}

// The number of entries in the option's list (1 when there is no option).
int32_t checkChoiceCount(const CheckPlugin& p)
{
    const int32_t n = p.option ? descriptionChoiceCount(*p.option) : 0;
    return n > 0 ? n : 1;
}

Picture checkPattern(const CheckShape& shape, int32_t seed)
{
    const int32_t w = shape.width;
    Frame f;
    f.resize(w, shape.height);
    for (int32_t y = 0; y < shape.height; y++) {
        for (int32_t x = 0; x < w; x++)
            f.y()[y * w + x] = static_cast<uint8_t>(16 + (x * 3 + y * 5 + seed * 71) % 220);
        for (int32_t k = 0; k < w / 2; k++) {
            f.u()[y * w / 2 + k] = static_cast<uint8_t>(16 + (k * 7 + y * 3 + seed * 37) % 225);
            f.v()[y * w / 2 + k] = static_cast<uint8_t>(16 + (k * 5 + y * 11 + seed * 53) % 225);
        }
    }
    Picture p;
    pictureFromFrame(f, RowSet{0, 1}, p);
    return p;
}

// Which bytes of field 0's picture a render may change: the rectangle's luma and its pairs.
std::vector<bool> checkWritable(const CheckShape& shape)
{
    const int32_t n = shape.width * shape.height;
    std::vector<bool> may(static_cast<size_t>(yuv8ImageSize(shape.width, shape.height)), false);
    for (int32_t y = shape.cropY; y < shape.cropY + shape.cropHeight; y++)
        for (int32_t x = shape.cropX; x < shape.cropX + shape.cropWidth; x++) {
            int32_t p = y * shape.width + x;
            may[static_cast<size_t>(p)] = true;
            may[static_cast<size_t>(yuv8ChromaOffset(n, p))] = true;
            may[static_cast<size_t>(yuv8ChromaOffset(n, p) + yuv8ChromaVOffset)] = true;
        }
    return may;
}

// The plug-in's actions over fresh copies of the test pictures, lent at one position.
struct CheckHost {
    CheckShape shape;
    Picture a, b;
    std::vector<bool> may;  // checkWritable(shape)
    Picture field0, field1;
    bool give0 = true, give1 = true;
    LendingCycle cycle;

    CheckHost(const std::string& path, const CheckPlugin& p, const CheckShape& s = checkBase)
        : shape(s), a(checkPattern(s, 1)), b(checkPattern(s, 2)), may(checkWritable(s)),
          cycle(path, checkLength, [&p](uint16_t action, int32_t length, int32_t position) {
              return checkSend(p, action, length, position);
          })
    {
    }
    void lend(int32_t pos)
    {
        field0 = a;
        field1 = b;
        fxhost::Field f0 = lendingField(give0 ? field0.bytes.data() : nullptr, shape.width, shape.height);
        f0.cropX = shape.cropX, f0.cropY = shape.cropY, f0.cropWidth = shape.cropWidth, f0.cropHeight = shape.cropHeight;
        cycle.lend(pos, f0, lendingField(give1 ? field1.bytes.data() : nullptr, shape.width, shape.height));
    }
};

// The option value a render or a run of renders was given, before its problem.
std::string checkChoiceText(int32_t choice)
{
    return "option value " + std::to_string(choice) + ": ";
}

// ---------------------------------------------------------------------------------------
// The points. Each returns "" when it holds, else what is wrong.

std::string checkExports(const std::string& path)
{
    std::vector<std::string> names;
    try {
        names = exportsList(path);
    } catch (const WipesError& e) {
        return e.what();
    }
    std::vector<std::string> expected = {"GetOperatorInfo", "OperatorAction"};
    if (names == expected)
        return "";
    std::string list;
    for (const std::string& n : names)
        list += (list.empty() ? "" : ", ") + n;
    return "it exports " + (list.empty() ? std::string("nothing") : list);
}

// The tags a description list may carry besides the end tag, for messages: "0x4F5045xx".
std::string checkPrefixText()
{
    char text[16];
    snprintf(text, sizeof text, "0x%06Xxx", opTagPrefix >> 8);
    return text;
}

// "" when the option record and its list can be offered to the user, else what is wrong.
std::string checkOptionRecord(const OperatorOption* o)
{
    if (o == nullptr || o->entries == nullptr)
        return "the option entry or its list is null";
    const int32_t k = descriptionChoiceCount(*o);
    if (k == 0 || k == descriptionMaxChoices)
        return "the option's list " + std::string(k ? "has no terminating 0" : "is empty");
    if (o->listKind != 0 && o->listKind != 1)
        return "the option's list kind is " + std::to_string(o->listKind) + ", not 0 or 1";
    if (o->value < 0 || o->value >= k)
        return "the option's value " + std::to_string(o->value) + " selects no entry";
    return "";
}

std::string checkDescription(const std::string& path)
{
    CheckPlugin p = checkLoad(path, false);
    if (p.info == nullptr)
        return "there is no GetOperatorInfo to call";
    OperatorTag* first = p.info();
    if (first == nullptr)
        return "GetOperatorInfo returned null";
    OperatorTag* second = p.info();
    if (second != first)
        return "a second call of GetOperatorInfo gave another list";
    const DescriptionList list = descriptionRead(first);
    for (int32_t n = 0; n < list.count; n++) {
        const OperatorTag& entry = list.entries[n];
        if ((entry.tag & opTagPrefixMask) != opTagPrefix)
            return "entry " + std::to_string(n) + " has the tag " + descriptionTagName(entry.tag) + ", not one of " +
                   checkPrefixText();
        if (entry.tag == opTagAction && entry.value.action == nullptr)
            return "the action entry is null";
        if (entry.tag == opTagRevision && entry.value.pointer == nullptr)
            return "the revision entry is null";
        if (entry.tag == opTagOption) {
            std::string problem = checkOptionRecord(static_cast<const OperatorOption*>(entry.value.pointer));
            if (!problem.empty())
                return problem;
        }
    }
    if (!list.ended)
        return descriptionUnended();
    const int32_t actions = descriptionCount(list, opTagAction), options = descriptionCount(list, opTagOption);
    if (actions != 1)
        return std::to_string(actions) + " action entries, not 1";
    if (options > 1)
        return std::to_string(options) + " option entries, not at most 1";
    return "";
}

std::string checkRedirected(const std::string& path)
{
    CheckPlugin p = checkLoad(path, true);
    if (p.listAction == nullptr)
        return "the list has no action entry";
    if (p.exported == nullptr)
        return "there is no OperatorAction export to redirect to";
    if (p.listAction != p.exported) {
        char text[96];
        snprintf(text, sizeof text, "the action entry is %p, the export OperatorAction is %p",
                 reinterpret_cast<void*>(p.listAction), reinterpret_cast<void*>(p.exported));
        return text;
    }
    return "";
}

std::string checkUnknownAction(const std::string& path)
{
    CheckPlugin p = checkLoad(path, true);
    CheckHost host(path, p);
    for (uint16_t code : checkUnknownActions) {
        host.lend(0);
        std::string problem = host.cycle.send(code, 0);
        std::string which = lendingActionName(code, 0);
        if (!problem.empty())
            return problem;
        if (!host.cycle.calls().empty())
            return which + " fetched a field";
        if (host.cycle.answer() != 0)
            return which + " answered " + std::to_string(host.cycle.answer()) + ", not 0";
    }
    return "";
}

// A render that the host cannot serve: field 0 (missing = 0) or field 1 (missing = 1) is null.
std::string checkMissingField(const std::string& path, int32_t missing)
{
    CheckPlugin p = checkLoad(path, true);
    CheckHost host(path, p);
    const int32_t pos = checkLength / 2;
    host.cycle.open();
    (missing == 0 ? host.give0 : host.give1) = false;
    host.lend(pos);
    // Sent as any action: the answer -1 and no field handed back are what it owes here.
    std::string problem = host.cycle.send(opActionRender, pos);
    const int32_t result = host.cycle.answer();
    const std::vector<fxhost::Call> calls = host.cycle.calls();
    host.cycle.close();
    const std::string what = lendingActionName(opActionRender, pos);
    if (!problem.empty())
        return problem;
    if (result != -1)
        return what + " answered " + std::to_string(result) + ", not -1";
    for (const fxhost::Call& c : calls)
        if (c.kind == fxhost::Call::put)
            return what + " handed a field back with opPutField";
    return "";
}

// Renders option value `choice` at pos into host.field0; "" or the problem.
std::string checkOneRender(CheckHost& host, int32_t choice, int32_t pos)
{
    host.lend(pos);
    std::string problem = host.cycle.render();
    if (!problem.empty())
        return checkChoiceText(choice) + problem;
    const std::string what = checkChoiceText(choice) + lendingActionName(opActionRender, pos);
    if (host.field1.bytes != host.b.bytes)
        return what + ": field 1's picture was written";
    for (size_t i = 0; i < host.may.size(); i++)
        if (!host.may[i] && host.field0.bytes[i] != host.a.bytes[i])
            return what + ": field 0's picture was written outside its crop rectangle (byte " + std::to_string(i) + ")";
    return "";
}

// One open, renders at positions and a close for every option, on pictures of host's shape.
std::string checkRenders(const CheckPlugin& p, CheckHost& host, const std::vector<int32_t>& positions)
{
    for (int32_t choice = 0; choice < checkChoiceCount(p); choice++) {
        if (p.option)
            p.option->value = choice;
        std::string problem = host.cycle.open();
        if (!problem.empty())
            problem = checkChoiceText(choice) + problem;
        for (size_t i = 0; i < positions.size() && problem.empty(); i++)
            problem = checkOneRender(host, choice, positions[i]);
        std::string closed = host.cycle.close();
        if (problem.empty() && !closed.empty())
            problem = checkChoiceText(choice) + closed;
        if (!problem.empty())
            return problem;
    }
    return "";
}

std::string checkNormalRender(const std::string& path)
{
    CheckPlugin p = checkLoad(path, true);
    CheckHost host(path, p);
    std::vector<int32_t> all;
    for (int32_t pos = 0; pos <= checkLength; pos++)
        all.push_back(pos);
    return checkRenders(p, host, all);
}

// A plug-in may work at one size and fail at another (a row loop over whole runs of 16, an
// odd last row): the first, middle and last positions at each of the further sizes.
std::string checkOtherSizes(const std::string& path)
{
    CheckPlugin p = checkLoad(path, true);
    for (const CheckShape& shape : checkShapes) {
        CheckHost host(path, p, shape);
        std::string problem = checkRenders(p, host, {0, checkLength / 2, checkLength});
        if (!problem.empty())
            return std::to_string(shape.width) + "x" + std::to_string(shape.height) + ", " + problem;
    }
    return "";
}

std::string checkRepeatable(const std::string& path)
{
    CheckPlugin p = checkLoad(path, true);
    CheckHost host(path, p);
    const int32_t pos = checkLength / 2;
    for (int32_t choice = 0; choice < checkChoiceCount(p); choice++) {
        if (p.option)
            p.option->value = choice;
        std::vector<std::vector<uint8_t>> results;
        // The open and close actions' records are the normal renders' point.
        for (int32_t run = 0; run < 2; run++) {
            host.cycle.open();
            for (int32_t again = 0; again < 2 - run; again++) {
                std::string problem = checkOneRender(host, choice, pos);
                if (!problem.empty())
                    return problem;
                results.push_back(host.field0.bytes);
            }
            host.cycle.close();
        }
        const std::string what = checkChoiceText(choice) + lendingActionName(opActionRender, pos);
        if (results[1] != results[0])
            return what + " gave other bytes the second time";
        if (results[2] != results[0])
            return what + " gave other bytes after a close and an open";
    }
    return "";
}

// Runs point in a child; its result comes back through a pipe.
CheckPoint checkIsolated(const std::string& name, const std::function<std::string()>& point)
{
    CheckPoint result;
    result.name = name;
    fflush(stdout);
    fflush(stderr);
    int ends[2];
    if (pipe(ends) != 0) {
        result.problem = "cannot make a pipe";
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        // The child is the plug-in's to crash: without the program's handlers, which would
        // report the crash as the program's own and remove the parent's files and children,
        // its signal ends it and reaches the parent in its status.
        guardForget();
        signal(SIGALRM, SIG_DFL);  // the time limit ends the child the same way
        alarm(checkTimeLimit);
        std::string problem;
        try {
            problem = point();
        } catch (const std::string& why) {
            problem = why;
        } catch (const std::exception& e) {
            problem = e.what();
        }
        std::string message = (problem.empty() ? "P" : "F") + problem;
        ssize_t ignored = write(ends[1], message.data(), message.size());
        (void)ignored;
        _exit(0);
    }
    close(ends[1]);
    std::string message;
    char buffer[1024];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    if (pid < 0)
        result.problem = "cannot start a child process";
    else if (WIFSIGNALED(status))
        result.problem = WTERMSIG(status) == SIGALRM
                             ? "did not finish within " + std::to_string(checkTimeLimit) + " seconds"
                             : std::string("the plug-in crashed (") + strsignal(WTERMSIG(status)) + ")";
    else if (message.empty())
        result.problem = "the check ended without a result";
    else {
        result.passed = message[0] == 'P';
        result.problem = message.substr(1);
    }
    return result;
}

}  // namespace

std::vector<CheckPoint> checkPlugin(const std::string& path)
{
    const std::pair<const char*, std::function<std::string()>> points[] = {
        {"exports exactly GetOperatorInfo and OperatorAction", [&] { return checkExports(path); }},
        {"GetOperatorInfo gives one well-formed description list ending in the end tag",
         [&] { return checkDescription(path); }},
        {"the action entry is redirected to the export OperatorAction", [&] { return checkRedirected(path); }},
        {"unknown actions fetch nothing and answer 0", [&] { return checkUnknownAction(path); }},
        {"field 0 missing: the render answers -1, every record given back once",
         [&] { return checkMissingField(path, 0); }},
        {"field 1 missing: the render answers -1, every record given back once",
         [&] { return checkMissingField(path, 1); }},
        {"normal renders: every record given back once, field 0 handed over, nothing written outside it",
         [&] { return checkNormalRender(path); }},
        {"the same render twice gives the same bytes", [&] { return checkRepeatable(path); }},
        {"renders at 96x50, 90x51 and 1920x1080: first, middle and last positions, every option",
         [&] { return checkOtherSizes(path); }},
    };
    std::vector<CheckPoint> results;
    for (const auto& [name, point] : points)
        results.push_back(checkIsolated(name, point));
    return results;
}
