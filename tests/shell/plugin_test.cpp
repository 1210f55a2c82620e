// plugin_test.cpp -- every built plug-in as a host meets it: its image and binding numbers, its
// exports and libraries, a fresh load, renders equal to the directly linked build, and unload.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "aout.h"
#include "fxhost.h"
#include "loader.h"
#include "operator.h"
#include "yuv8Alloc.h"

namespace {

// One row of the plug-in table. Bindings are written as "number:name" pairs and modules as plain
// names, both separated by commas; the helpers below take them apart.
struct PluginRow {
    const char* name;
    const char* bindings;  // plugins.table's bindings column
    const char* modules;   // plugins.table's modules column
};

// The closing null row keeps the array from being empty when the include supplies no rows. It must
// stay last, since builtPlugins drops exactly one row from the end.
const PluginRow rows[] = {
#include "shellPlugins.inc"
    {nullptr, nullptr, nullptr}};

// GoogleTest finds this by argument type and uses it to print a parameter, giving the plug-in's
// name in messages instead of the raw bytes of three pointers.
void PrintTo(const PluginRow& row, std::ostream* out)
{
    *out << row.name;
}

std::vector<PluginRow> builtPlugins()
{
    return std::vector<PluginRow>(rows, rows + sizeof rows / sizeof rows[0] - 1);
}

std::string path(const char* folder, const std::string& plugin, const char* suffix)
{
    return std::string(WIPES_BINARY_DIR) + "/" + folder + "/" + plugin + suffix;
}

std::vector<uint8_t> readFile(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty text yields no items, and a trailing separator adds no empty last item: "a,b," gives two.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, separator))
        out.push_back(item);
    return out;
}

// Turns "1:malloc,2:free" into {1: malloc, 2: free}. A number listed twice keeps its last name,
// and a pair that does not start with a number makes std::stoul throw.
std::map<uint32_t, std::string> bindings(const PluginRow& row)
{
    std::map<uint32_t, std::string> out;
    for (const std::string& b : split(row.bindings, ','))
        out[(uint32_t)std::stoul(b.substr(0, b.find(':')))] = b.substr(b.find(':') + 1);
    return out;
}

// The access of the mapping holding `address` ("rw-p", "r-xp", ...), "" when unmapped.
std::string access(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        uintptr_t begin, end;
        char dash;
        std::string perms;
        in >> std::hex >> begin >> dash >> end >> perms;
        if ((uintptr_t)address >= begin && (uintptr_t)address < end)
            return perms;
    }
    return "";
}

// The process's mappings except the heap, which the test's own allocations may move. take()
// reads them without allocating: AddressSanitizer's allocator maps its memory apart from the
// heap, so an allocation between two snapshots could show as a mapping of its own.
struct Mappings {
    // A fixed buffer of 65536 bytes lets take() work without allocating. A longer listing is cut
    // there: once the buffer is full the read asks for 0 bytes, gets 0, and the loop ends.
    char text[1 << 16];
    size_t size = 0;

    void take()
    {
        int fd = open("/proc/self/maps", O_RDONLY);
        size = 0;
        ssize_t got;
        // The kernel may hand the listing out in pieces, so reading goes on until nothing more
        // comes. A file that failed to open skips the loop and leaves size at 0.
        while (fd >= 0 && (got = read(fd, text + size, sizeof text - size)) > 0)
            size += static_cast<size_t>(got);
        if (fd >= 0)
            close(fd);
    }
    // Builds strings and so allocates. Call it after both snapshots have been taken, never between
    // them.
    std::string withoutHeap() const
    {
        std::istringstream lines(std::string(text, size));
        std::string line, out;
        while (std::getline(lines, line))
            if (line.find("[heap]") == std::string::npos)
                out += line + "\n";
        return out;
    }
};

// A library opened afresh and closed at the end of the test, then checked to be gone.
class Library {
public:
    explicit Library(const std::string& file) : file_(file)
    {
        // RTLD_NOW resolves the library's functions here, so a missing one fails the open instead
        // of a later call. RTLD_LOCAL keeps the exports out of the global scope, which matters
        // when two libraries that both export GetOperatorInfo are open together.
        handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~Library() { close(); }
    // Returns whether the library has really left the process. Clearing the handle makes a second
    // call harmless, as happens when a test closes explicitly and the destructor follows.
    bool close()
    {
        if (handle_ != nullptr)
            dlclose(handle_);
        handle_ = nullptr;
        // RTLD_NOLOAD loads nothing and succeeds just when the library is still resident. Success
        // takes a new reference, which has to be dropped again.
        void* again = dlopen(file_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (again != nullptr)
            dlclose(again);
        return again == nullptr;
    }
    void* symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
    explicit operator bool() const { return handle_ != nullptr; }
    const char* error() const { return dlerror(); }

private:
    std::string file_;
    void* handle_ = nullptr;
};

typedef OperatorTag* (*GetInfo)(void);

// Walks the list up to opTagEnd, so the list must be terminated, and returns the first match. A
// missing tag gives null, as does a search for opTagEnd itself.
const OperatorTag* tagOf(const OperatorTag* list, uint32_t tag)
{
    for (const OperatorTag* t = list; t->tag != opTagEnd; t++)
        if (t->tag == tag)
            return t;
    return nullptr;
}

class Plugin : public ::testing::TestWithParam<PluginRow> {
protected:
    std::string name() const { return GetParam().name; }
};

// ---------------------------------------------------------------------------------------
// The converted image.

struct Symbol {
    uint8_t type;
    std::string name;
    uint32_t value;
};

TEST_P(Plugin, ImageIsNumberedByItsBindingTable)
{
    std::vector<uint8_t> image = readFile(path("objects", name(), ".aout"));
    ASSERT_GE(image.size(), (size_t)aoutHeaderSize);
    LoaderImage parts;
    ASSERT_EQ(loaderCheck(image.data(), (uint32_t)image.size(), &parts), loaderOk);
    EXPECT_EQ(aoutRead32(&image[aoutInfo]), (uint32_t)aoutMagic);
    EXPECT_EQ(aoutRead32(&image[aoutBss]), 0u);
    EXPECT_EQ(aoutRead32(&image[aoutEntry]), 0u);
    // The strings must end exactly where the file does; a gap or trailing bytes would make the two
    // sizes differ.
    EXPECT_EQ((size_t)(parts.strings - image.data()) + parts.stringsSize, image.size()) << "nothing after the strings";

    std::vector<Symbol> symbols;
    for (uint32_t i = 0; i < parts.symbolCount; i++) {
        const uint8_t* s = parts.symbols + i * aoutSymbolSize;
        symbols.push_back({s[aoutSymbolType], (const char*)parts.strings + aoutRead32(s + aoutSymbolStrx),
                           aoutRead32(s + aoutSymbolValue)});
    }
    printf("%s: a_text %u, a_data %u, %u symbols, %u code and %u data relocations\n", name().c_str(),
           parts.textSize, parts.dataSize, parts.symbolCount, parts.textRelocCount, parts.dataRelocCount);

    std::map<uint32_t, std::string> table = bindings(GetParam());
    for (const auto& [number, bound] : table) {
        // Fatal, because the number is used as an index on the next lines.
        ASSERT_LT(number, symbols.size()) << bound;
        EXPECT_EQ(symbols[number].type, aoutTypeUndefined) << "symbol " << number;
        // The table holds plain names while the image holds them with a leading underscore:
        // binding "sin" must appear as "_sin".
        EXPECT_EQ(symbols[number].name, "_" + bound) << "symbol " << number;
    }
    std::map<std::string, uint32_t> labels;
    // A stray external symbol adds 100 where the entry adds 1, so a single sum tells the cases
    // apart: 1 is right, 2 means two entries, and 101 means the entry and one other symbol.
    int entries = 0;
    // The loop above went from the table to the symbols; this one goes back from the symbols to
    // the table. Together they show that undefined symbols and bindings match one to one.
    for (uint32_t i = 0; i < symbols.size(); i++) {
        const Symbol& s = symbols[i];
        if (s.type == aoutTypeUndefined)
            EXPECT_TRUE(table.count(i)) << "undefined " << s.name << " at " << i << " is not in the table";
        else if (s.type == aoutTypeExternalText)
            entries += s.name == AOUT_ENTRY_NAME ? 1 : 100;
        else if (s.type == aoutTypeLocalText)
            labels[s.name] = s.value;
        else
            EXPECT_EQ(s.type, aoutTypeNone) << "symbol " << i;
    }
    EXPECT_EQ(entries, 1) << "one entry, and no other external symbol";

    // One label per module, in the order the modules are joined; zlib joins as its members.
    uint32_t previous = 0;
    size_t modules = 0;
    bool zlib = false;
    // Each label must lie at or after the one before it, which proves the joining order. The name
    // zlib stands for several members and has no label of its own, so it is skipped here and left
    // out of the count.
    for (const std::string& m : split(GetParam().modules, ',')) {
        if (m == "zlib") {
            zlib = true;
            continue;
        }
        modules++;
        ASSERT_TRUE(labels.count(m + ".o")) << "label of module " << m;
        EXPECT_GE(labels[m + ".o"], previous) << "module " << m;
        previous = labels[m + ".o"];
    }
    if (zlib) {
        // With zlib present its known members are looked up by name, and the total number of
        // labels is not checked.
        for (const char* member : {"uncompr.o", "inflate.o", "inftrees.o", "inffast.o", "adler32.o", "zutil.o"})
            EXPECT_TRUE(labels.count(member)) << member;
    } else {
        EXPECT_EQ(labels.size(), modules) << "no labels but the modules'";
    }
}

TEST_P(Plugin, CarriesItsImageByteForByte)
{
    std::vector<uint8_t> image = readFile(path("objects", name(), ".aout"));
    std::vector<uint8_t> library = readFile(path("plugins", name(), ".so"));
    // An empty image would be found at the start of the library and pass the search, so it is
    // ruled out first.
    ASSERT_FALSE(image.empty());
    // The image must appear as one unbroken run of bytes. A changed byte or a piece stored
    // elsewhere makes the search return the end.
    EXPECT_NE(std::search(library.begin(), library.end(), image.begin(), image.end()), library.end());
}

// ---------------------------------------------------------------------------------------
// The shared object as the system's loader sees it.

struct Elf {
    // The accessors return pointers into this vector and check no bounds. Callers test the size,
    // magic and class before using them, and must keep the Elf alive while they hold a result.
    std::vector<uint8_t> bytes;
    const Elf32_Ehdr* header() const { return (const Elf32_Ehdr*)bytes.data(); }
    const Elf32_Shdr* section(uint32_t i) const
    {
        return (const Elf32_Shdr*)(bytes.data() + header()->e_shoff) + i;
    }
    const Elf32_Shdr* sectionOfType(uint32_t type) const
    {
        for (uint32_t i = 0; i < header()->e_shnum; i++)
            if (section(i)->sh_type == type)
                return section(i);
        return nullptr;
    }
    const char* string(const Elf32_Shdr* table, uint32_t offset) const
    {
        return (const char*)bytes.data() + table->sh_offset + offset;
    }
};

TEST_P(Plugin, ExportsTwoEntriesAndNeedsTheHostLibraries)
{
    Elf elf{readFile(path("plugins", name(), ".so"))};
    ASSERT_GE(elf.bytes.size(), sizeof(Elf32_Ehdr));
    ASSERT_EQ(memcmp(elf.bytes.data(), ELFMAG, SELFMAG), 0);
    ASSERT_EQ(elf.bytes[EI_CLASS], ELFCLASS32);
    EXPECT_EQ(elf.header()->e_machine, EM_386);
    EXPECT_EQ(elf.header()->e_type, ET_DYN);

    const Elf32_Shdr* dynsym = elf.sectionOfType(SHT_DYNSYM);
    ASSERT_NE(dynsym, nullptr);
    // In a dynamic symbol section, sh_link gives the section index of the string table that its
    // names refer to.
    const Elf32_Shdr* dynstr = elf.section(dynsym->sh_link);
    std::set<std::string> exported;
    const Elf32_Sym* syms = (const Elf32_Sym*)(elf.bytes.data() + dynsym->sh_offset);
    // Undefined entries are imports and local ones are invisible to other libraries, so what
    // remains is what the plug-in exports.
    for (uint32_t i = 0; i < dynsym->sh_size / sizeof(Elf32_Sym); i++)
        if (syms[i].st_shndx != SHN_UNDEF && ELF32_ST_BIND(syms[i].st_info) != STB_LOCAL)
            exported.insert(elf.string(dynstr, syms[i].st_name));
    // The whole set is compared, so one extra visible symbol fails the test just as a missing one
    // does.
    EXPECT_EQ(exported, (std::set<std::string>{"GetOperatorInfo", "OperatorAction"}));

    const Elf32_Shdr* dynamic = elf.sectionOfType(SHT_DYNAMIC);
    ASSERT_NE(dynamic, nullptr);
    std::set<std::string> needed;
    std::string runpath;
    bool textrel = false;
    // The string values of dynamic entries are offsets into the same string table as the dynamic
    // symbols, so dynstr serves here too. The array ends at DT_NULL.
    const Elf32_Dyn* dyn = (const Elf32_Dyn*)(elf.bytes.data() + dynamic->sh_offset);
    for (; dyn->d_tag != DT_NULL; dyn++) {
        if (dyn->d_tag == DT_NEEDED)
            needed.insert(elf.string(dynstr, dyn->d_un.d_val));
        if (dyn->d_tag == DT_RUNPATH || dyn->d_tag == DT_RPATH)
            runpath = elf.string(dynstr, dyn->d_un.d_val);
        // Text relocations can be announced by a tag of their own or by a bit in DT_FLAGS, so both
        // forms are checked.
        if (dyn->d_tag == DT_TEXTREL || (dyn->d_tag == DT_FLAGS && (dyn->d_un.d_val & DF_TEXTREL)))
            textrel = true;
    }
    EXPECT_TRUE(needed.count("libfxhost.so"));
    EXPECT_TRUE(needed.count("libfxhostcommon.so"));
    EXPECT_FALSE(needed.count("libstdc++.so.6")) << "the shell uses no C++ runtime";
    // $ORIGIN stands for the folder of the library itself, so the host libraries are looked for in
    // lib beside the plugins folder.
    EXPECT_EQ(runpath, "$ORIGIN/../lib");
    EXPECT_FALSE(textrel) << "the shell itself is position-independent";
}

// ---------------------------------------------------------------------------------------
// Loading, binding and unloading.

TEST_P(Plugin, BindsOnceRedirectsTheActionAndReleasesAtUnload)
{
    Library plugin(path("plugins", name(), ".so"));
    ASSERT_TRUE(plugin) << plugin.error();
    auto getInfo = (GetInfo)plugin.symbol("GetOperatorInfo");
    auto action = (OperatorActionFunction)plugin.symbol("OperatorAction");
    ASSERT_NE(getInfo, nullptr);
    ASSERT_NE(action, nullptr);

    fxhost::audit();  // a fresh call log
    OperatorMessage render = {opActionRender, {}, 25, 10};
    // This must come before getInfo, since it tests the export while nothing is bound. The -1
    // differs from the 0 that an unknown action gets from the loaded object further down.
    EXPECT_EQ(action(&render), -1) << "nothing bound before GetOperatorInfo";
    EXPECT_TRUE(fxhost::calls().empty()) << "and no field was fetched";

    OperatorTag* list = getInfo();
    ASSERT_NE(list, nullptr);
    const OperatorTag* actionTag = tagOf(list, opTagAction);
    ASSERT_NE(actionTag, nullptr);
    EXPECT_EQ(actionTag->value.action, action) << "the list leads to the export";
    const OperatorTag* revision = tagOf(list, opTagRevision);
    ASSERT_NE(revision, nullptr);
    EXPECT_EQ(access(list), "rw-p") << "the list lies in the data block";
    EXPECT_EQ(access(revision->value.pointer), "r-xp") << "constants lie in the readable code block";
    EXPECT_EQ(strncmp((const char*)revision->value.pointer, "$Id: ", 5), 0);

    // Static storage keeps the two 64 KiB buffers off the stack, whose mapping could otherwise
    // grow while they are filled.
    static Mappings before, after;
    before.take();
    OperatorTag* again = getInfo();
    after.take();
    EXPECT_EQ(again, list) << "the same list again";
    EXPECT_EQ(after.withoutHeap(), before.withoutHeap()) << "a later call takes no memory";
    // The second call must leave the redirected action in place and not restore the object's own
    // address.
    EXPECT_EQ(tagOf(list, opTagAction)->value.action, action);

    OperatorMessage unknown = {4, {}, 25, 10};
    EXPECT_EQ(action(&unknown), 0) << "reaches the object's action function";

    // Both addresses are saved first because closing unmaps the blocks: reading the list or the
    // revision tag afterwards would touch memory that is gone.
    const void* data = list;
    const void* code = revision->value.pointer;
    // The checks below have meaning only after this succeeds, as a library that stays resident
    // keeps its blocks.
    EXPECT_TRUE(plugin.close()) << "the library leaves the process";
    EXPECT_EQ(access(code), "") << "code block decommitted";
    EXPECT_EQ(access(data), "") << "data block decommitted";
    EXPECT_TRUE(fxhost::audit().clean());
}

// ---------------------------------------------------------------------------------------
// Renders through the export equal those of the directly linked build.

struct Picture {
    int32_t width, height, cropX, cropY, cropWidth, cropHeight;
};

// Fills a whole picture from a linear congruential sequence, so equal seeds give equal pictures.
// Bits 16 to 23 of each state are used: seed 1 steps to 1103527590, whose byte there is 198.
std::vector<uint8_t> pattern(int32_t width, int32_t height, uint32_t seed)
{
    std::vector<uint8_t> bytes((size_t)yuv8ImageSize(width, height));
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = (uint8_t)(seed >> 16);
    }
    return bytes;
}

// Both builds ask for the same fields and so receive identical bytes. At position 12 input 0 gets
// 61 and input 1 gets 138; as 77 is not a multiple of 5, these two inputs never share a seed at
// nearby positions.
uint32_t fieldSeed(int32_t input, int32_t position)
{
    return 77u * (uint32_t)input + 5u * (uint32_t)position + 1u;
}

// Runs one transition (open, renders at `positions`, close) through `action`, collecting
// each render's result and the picture handed back.
struct Rendered {
    std::vector<int32_t> results;
    std::vector<std::vector<uint8_t>> pictures;
    bool aligned = true;  // every host call arrived with the stack the host library expects
};

// Installs the host callbacks, drives one action function through open, the renders and close,
// then audits and removes the callbacks. They capture locals by reference, so they must be gone
// before this returns.
Rendered transition(OperatorActionFunction action, const Picture& p, int32_t length,
                    const std::vector<int32_t>& positions)
{
    Rendered out;
    // A deque leaves its existing elements in place when it grows at the end, so the data pointers
    // already given to the host stay valid.
    std::deque<std::vector<uint8_t>> held;  // the fields' pictures, alive until the audit
    fxhost::setSource([&](int32_t input, int32_t position, fxhost::Field& f) {
        // The compiler places probe on the assumption that the caller kept the stack 16-byte
        // aligned, so an address off that multiple reveals a call that did not.
        alignas(16) volatile uint8_t probe = 0;
        uintptr_t address = (uintptr_t)&probe;
        asm volatile("" : "+r"(address));  // else the compiler folds the test to its belief
        if (address % 16 != 0)
            out.aligned = false;
        held.push_back(pattern(p.width, p.height, fieldSeed(input, position)));
        f = fxhost::Field{held.back().data(), p.width, p.height, p.cropX, p.cropY, p.cropWidth, p.cropHeight};
        return true;
    });
    fxhost::setSink([&](const fxhost::Field& f) {
        // The pixels are copied out at once, because they are compared after the transition has
        // finished.
        out.pictures.emplace_back(f.data, f.data + yuv8ImageSize(f.width, f.height));
        // A distinctive value: a render that returns 7 has passed the sink's answer all the way
        // back through the action.
        return 7;
    });
    OperatorMessage open = {opActionOpen, {}, length, 0};
    action(&open);
    for (int32_t position : positions) {
        OperatorMessage render = {opActionRender, {}, length, position};
        out.results.push_back(action(&render));
    }
    OperatorMessage close = {opActionClose, {}, length, 0};
    action(&close);
    // The audit comes after close and while the held pictures still exist, so it covers the
    // complete transition.
    fxhost::Audit audit = fxhost::audit();
    EXPECT_TRUE(audit.clean()) << (audit.problems.empty() ? "" : audit.problems.front());
    fxhost::setSource(nullptr);
    fxhost::setSink(nullptr);
    return out;
}

// Counts the entries before the terminating 0. An operator without an option tag counts as 1, so
// the caller's loop still runs once, and selectOption then does nothing.
int32_t optionCount(const OperatorTag* list)
{
    const OperatorTag* option = tagOf(list, opTagOption);
    if (option == nullptr)
        return 1;
    const int32_t* entries = ((const OperatorOption*)option->value.pointer)->entries;
    int32_t n = 0;
    while (entries[n] != 0)
        n++;
    return n;
}

// Writes straight into the operator's own data. The loaded and the linked operator keep separate
// options, so both must be set before they are compared.
void selectOption(OperatorTag* list, int32_t value)
{
    const OperatorTag* option = tagOf(list, opTagOption);
    if (option != nullptr)
        ((OperatorOption*)option->value.pointer)->value = value;
}

TEST_P(Plugin, RendersAsTheDirectlyLinkedBuild)
{
    Library plugin(path("plugins", name(), ".so"));
    Library direct(path("direct", name(), ".so"));
    ASSERT_TRUE(plugin) << plugin.error();
    ASSERT_TRUE(direct) << direct.error();
    auto loadedInfo = (GetInfo)plugin.symbol("GetOperatorInfo");
    auto linkedInfo = (GetInfo)direct.symbol("GetOperatorInfo");
    ASSERT_NE(loadedInfo, nullptr);
    ASSERT_NE(linkedInfo, nullptr) << "the direct build exports GetOperatorInfo";
    OperatorTag* loaded = loadedInfo();
    OperatorTag* linked = linkedInfo();
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(linked, nullptr);
    auto exported = (OperatorActionFunction)plugin.symbol("OperatorAction");
    // The reference function is taken from the direct build's tag list, while the plug-in is
    // driven through its exported OperatorAction, so the comparison includes the shell's
    // redirection.
    OperatorActionFunction reference = tagOf(linked, opTagAction)->value.action;
    ASSERT_EQ(optionCount(loaded), optionCount(linked));

    // The first picture uses its full area. The second is cropped to 50x27 at offset (6, 4) inside
    // 70x36, which leaves a border on each side and an odd height.
    const Picture pictures[] = {{64, 40, 0, 0, 64, 40}, {70, 36, 6, 4, 50, 27}};
    const int32_t length = 25;
    // The positions include both ends of the transition, 0 and 25, where an effect is most likely
    // to treat the field as a special case.
    const std::vector<int32_t> positions = {0, 1, 8, 12, 24, 25};
    for (int32_t option = 0; option < optionCount(loaded); option++) {
        selectOption(loaded, option);
        selectOption(linked, option);
        for (const Picture& p : pictures) {
            std::string what = "option " + std::to_string(option) + ", " + std::to_string(p.width) + "x" +
                               std::to_string(p.height);
            Rendered a = transition(exported, p, length, positions);
            Rendered b = transition(reference, p, length, positions);
            EXPECT_EQ(a.results, b.results) << what;
            // Equal results alone would also pass if both builds failed alike, so each render must
            // have returned the sink's 7 as well.
            EXPECT_EQ(a.results, std::vector<int32_t>(positions.size(), 7)) << what << ": every field rendered";
            // Fatal, because the loop below uses the first run's count to index the second run's
            // pictures.
            ASSERT_EQ(a.pictures.size(), b.pictures.size()) << what;
            for (size_t i = 0; i < a.pictures.size(); i++)
                EXPECT_TRUE(a.pictures[i] == b.pictures[i]) << what << ", position " << positions[i];
            EXPECT_TRUE(a.aligned) << what << ": host calls arrive 16-byte aligned";
            // Half way through, the field handed back is neither clip's: the effect ran.
            const size_t half = 3;
            // Index 3 is position 12 of 25. The assertion ties the index to the seeds used below,
            // so a change to the position list cannot silently compare the wrong field.
            ASSERT_EQ(positions[half], 12);
            EXPECT_NE(a.pictures[half], pattern(p.width, p.height, fieldSeed(0, 12))) << what;
            EXPECT_NE(a.pictures[half], pattern(p.width, p.height, fieldSeed(1, 12))) << what;
        }
    }
}

// The result becomes part of the test's name, so plug-in names must be unique and made of
// characters GoogleTest accepts there: letters, digits and underscores.
std::string rowName(const ::testing::TestParamInfo<PluginRow>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Built, Plugin, ::testing::ValuesIn(builtPlugins()), rowName);
// With no built plug-ins the value list is empty and the suite has no instances, which GoogleTest
// would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Plugin);

}  // namespace
