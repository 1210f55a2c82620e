// convert.cpp -- joins COFF modules into an EffectObject: layout, symbol resolution, relocations.
//
// Layout: the code segment holds, module by module, each module's code sections and then its
// read-only data, so that a module's type-4 label marks where its code starts. The data
// segment holds every module's initialised data, then every module's uninitialised data as
// zeros (the image has no a_bss). Each section keeps its COFF alignment relative to its
// segment's start; the loader's blocks are page aligned.
//
// Relocations (COFF i386 stores the addend A in the patched word; S is the target's address
// counted from the code segment's start, P the patched word's):
//   DIR32 to code or data      -> local absolute record, word S + A, segment 4 or 6;
//   REL32 to code              -> local pc-relative record, word S + A - (P + 4), segment 4
//                                 (the loader keeps it: caller and callee move together);
//   REL32 to a bound function  -> external pc-relative record naming the binding's number.
// Everything else has no record the loader would apply correctly and is refused.
#include "convert.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>

#include "aout.h"

namespace {

// sectionKind gives the first verdict and take() may turn it into duplicate. layout() gives an
// offset to code, rodata, data and bss sections and to no others.
enum class Kind {
    code,       // .text*: code segment
    rodata,     // .rdata*: code segment, after the module's code
    data,       // .data*: data segment
    bss,        // .bss*: data segment, after all initialised data
    dropped,    // understood, carries nothing the object needs
    duplicate,  // a COMDAT section whose symbols an earlier module already defines
    refused
};

bool hasPrefix(const std::string& name, const char* base)
{
    size_t n = strlen(base);
    // ".text", ".text$f" and ".text.f" match ".text", but ".textual" does not. name[n] is read
    // after the comparison and the length test have shown that it exists.
    return name.compare(0, n, base) == 0 &&
           (name.size() == n || name[n] == '$' || name[n] == '.');
}

Kind sectionKind(const std::string& name)
{
    // Must precede the ".rdata" test, which would otherwise match ".rdata$zzz" and carry it along.
    if (name == ".rdata$zzz" || name == ".eh_frame")
        return Kind::dropped;  // the compiler's identification; unwind tables (nothing unwinds)
    if (hasPrefix(name, ".text"))
        return Kind::code;
    if (hasPrefix(name, ".rdata"))
        return Kind::rodata;
    if (hasPrefix(name, ".data"))
        return Kind::data;
    if (hasPrefix(name, ".bss"))
        return Kind::bss;
    return Kind::refused;
}

std::string refusalReason(const std::string& name)
{
    // Words the message for a section that sectionKind has already refused; the choice here has no
    // effect on the verdict.
    if (hasPrefix(name, ".ctors") || hasPrefix(name, ".dtors") || hasPrefix(name, ".CRT"))
        return "static constructors and destructors would never run";
    if (hasPrefix(name, ".tls"))
        return "the object has no thread-local storage";
    if (name == ".drectve")
        return "linker directives (dllexport?) have no meaning in the object";
    return "not code, constants or data";
}

bool inCodeSegment(Kind k) { return k == Kind::code || k == Kind::rodata; }
bool inDataSegment(Kind k) { return k == Kind::data || k == Kind::bss; }

// The C name of a COFF symbol: one leading underscore off.
std::string cName(const std::string& coffName)
{
    // Takes off one underscore, so "__f" becomes "_f". The result is for messages; lookups in
    // globals_ and bound_ use the full COFF name.
    return !coffName.empty() && coffName[0] == '_' ? coffName.substr(1) : coffName;
}

std::string hex(uint32_t v)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

// The offset means something once layout() has placed the section; until then it is 0 for each
// kind.
struct Placed {
    Kind kind = Kind::refused;
    uint32_t offset = 0;  // within its segment
};

// Points into the caller's inputs, which must stay put and alive until the conversion ends.
struct Module {
    const ConvertModule* source;
    std::vector<Placed> sections;  // parallel to source->object.sections
    uint32_t label = 0;            // code offset where the module starts
};

// Holds an index, not a pointer, because modules_ grows while definitions are entered and may move
// its elements.
struct Definition {
    size_t module;
    int16_t section;  // 1-based
    uint32_t value;
};

// Where a relocation leads. The kind says which field counts: offset for code and data, number for
// external, neither for invalid.
struct Target {
    enum { code, data, external, invalid } kind;
    uint32_t offset;  // code or data segment offset
    uint32_t number;  // binding number for external
};

// A relocation to be written. The address counts from the start of the segment whose list holds
// the record; info is packed by recordInfo.
struct Record {
    uint32_t address;
    uint32_t info;
};

struct OutSymbol {
    uint8_t type;
    std::string name;
    uint32_t value;
};

bool isDefinedExternal(const CoffSymbol& s)
{
    return !s.auxiliary && s.storageClass == coffClassExternal && s.section > 0;
}

// The value must be 0 because an undefined external with a nonzero value is a common symbol, which
// take() refuses.
bool isUndefinedReference(const CoffSymbol& s)
{
    return !s.auxiliary && s.storageClass == coffClassExternal && s.section == coffSectionUndefined &&
           s.value == 0;
}

// Runs one conversion: sections and definitions are collected, placed, relocated, and then written
// out. Problems are gathered in the error list instead of stopping at the first, so one run can
// report several. The members build up as it goes, so an instance serves a single run.
class Converter {
public:
    Converter(const std::string& plugin, const std::vector<ConvertBinding>& bindings,
              std::vector<std::string>* errors)
        : plugin_(plugin), bindings_(bindings), errors_(errors)
    {
        // Bindings carry C names while COFF symbols have a leading underscore, so "f" is stored as
        // "_f" to match directly.
        for (const ConvertBinding& b : bindings)
            bound_["_" + b.name] = b.number;
    }

    bool run(const std::vector<ConvertInput>& inputs, ConvertResult* result);

private:
    void fail(const std::string& where, const std::string& what)
    {
        errors_->push_back(plugin_ + ": " + (where.empty() ? "" : where + ": ") + what);
    }

    void take(const ConvertModule& module);
    void takeArchive(const ConvertInput& archive);
    std::set<std::string> undefinedNames(const std::vector<const CoffObject*>& objects) const;
    void layout();
    Target resolveByName(const Module& m, const std::string& name);
    Target resolve(const Module& m, uint32_t index);
    void relocateSection(const Module& m, size_t index);
    std::vector<OutSymbol> symbolTable();
    void write(const std::vector<OutSymbol>& symbols, ConvertResult* result);

    // plugin_ and bindings_ are references to the caller's objects, which must outlive the
    // converter.
    const std::string& plugin_;
    const std::vector<ConvertBinding>& bindings_;
    // run() takes an empty list as success, so the caller must hand it over empty; an old message
    // would make a good conversion fail.
    std::vector<std::string>* errors_;
    std::map<std::string, uint32_t> bound_;  // COFF name -> binding number
    std::vector<Module> modules_;
    // COFF name to the definition that was entered first.
    std::map<std::string, Definition> globals_;
    // Undefined names already reported, so that a function called from many places yields one
    // message.
    std::set<std::string> reported_;
    std::vector<uint8_t> text_, data_;
    // Size of data_ before the uninitialised sections are added; it goes into the listing.
    uint32_t dataInitialised_ = 0;
    // Kept apart because the image stores code and data relocations as two lists, each with
    // addresses relative to its own segment.
    std::vector<Record> textRecords_, dataRecords_;
    std::string listing_;
};

// Decides each section's fate and enters the module's definitions.
void Converter::take(const ConvertModule& source)
{
    Module m{&source, std::vector<Placed>(source.object.sections.size()), 0};
    const CoffObject& obj = source.object;
    for (size_t i = 0; i < obj.sections.size(); i++) {
        const CoffSection& sec = obj.sections[i];
        Kind kind = sectionKind(sec.name);
        // Carries on after the error so that the module's other sections are checked too.
        if (kind == Kind::refused)
            fail(source.label, "section " + sec.name + " cannot go into the object: " + refusalReason(sec.name));
        // run() does not relocate this kind, so the relocations would otherwise be lost without a
        // word.
        if (kind == Kind::bss && !sec.relocs.empty())
            fail(source.label, "uninitialised section " + sec.name + " has relocations");
        m.sections[i].kind = kind;
    }
    // COMDAT: the first module to define a section's symbols keeps it; later copies go.
    for (size_t i = 0; i < obj.sections.size(); i++) {
        const CoffSection& sec = obj.sections[i];
        // Associative sections wait for the next loop: their fate follows another section, which
        // may come later in the table.
        if (!(sec.characteristics & coffScnComdat) || sec.comdatSelection == coffComdatAssociative)
            continue;
        // At this point globals_ holds definitions from earlier modules alone, since this module's
        // are entered further down. One symbol already known is enough to drop the whole section.
        for (const CoffSymbol& s : obj.symbols)
            if (isDefinedExternal(s) && (size_t)s.section == i + 1 && globals_.count(s.name))
                m.sections[i].kind = Kind::duplicate;
    }
    for (size_t i = 0; i < obj.sections.size(); i++) {
        const CoffSection& sec = obj.sections[i];
        // An associative section goes when the section it follows goes. The number is 1-based and
        // checked against the table before it is used as an index.
        if ((sec.characteristics & coffScnComdat) && sec.comdatSelection == coffComdatAssociative &&
            sec.comdatAssociate > 0 && (size_t)sec.comdatAssociate <= obj.sections.size() &&
            m.sections[sec.comdatAssociate - 1].kind == Kind::duplicate)
            m.sections[i].kind = Kind::duplicate;
    }
    // The index this module gets from the push_back at the end; its definitions must carry the
    // same number.
    size_t index = modules_.size();
    for (const CoffSymbol& s : obj.symbols) {
        if (s.auxiliary)
            continue;
        if (s.storageClass == coffClassWeakExternal) {
            fail(source.label, "weak symbol " + cName(s.name) + " has no counterpart in the object");
            continue;
        }
        if (s.storageClass == coffClassExternal && s.section == coffSectionUndefined && s.value != 0) {
            fail(source.label, "common symbol " + cName(s.name) + ": compile with -fno-common");
            continue;
        }
        // Statics, undefined and absolute symbols define nothing for other modules. Symbols of a
        // dropped duplicate must not be entered, or they would clash with the copy that was kept.
        if (!isDefinedExternal(s) || (size_t)s.section > obj.sections.size() ||
            m.sections[s.section - 1].kind == Kind::duplicate)
            continue;
        // The definition is still entered after this error, so later references to the name do not
        // add messages of their own.
        if (bound_.count(s.name))
            fail(source.label, "defines " + cName(s.name) + ", which the binding table binds to the shell");
        auto found = globals_.find(s.name);
        if (found != globals_.end()) {
            fail(source.label, "symbol " + cName(s.name) + " is also defined in " +
                                   modules_[found->second.module].source->label);
            continue;
        }
        globals_[s.name] = Definition{index, s.section, s.value};
    }
    modules_.push_back(std::move(m));
}

// Names that the objects reference, define nowhere among them or the modules taken, and that
// the binding table does not bind.
std::set<std::string> Converter::undefinedNames(const std::vector<const CoffObject*>& objects) const
{
    // Both sets are filled from all objects before they are compared, because a name may be
    // referenced in one object and defined in a later one.
    std::set<std::string> defined, referenced;
    for (const CoffObject* o : objects) {
        for (const CoffSymbol& s : o->symbols) {
            if (isDefinedExternal(s))
                defined.insert(s.name);
            else if (isUndefinedReference(s))
                referenced.insert(s.name);
        }
    }
    std::set<std::string> result;
    for (const std::string& name : referenced)
        if (!defined.count(name) && !globals_.count(name) && !bound_.count(name))
            result.insert(name);
    return result;
}

// Takes the members that define what the modules so far (and the members taken) leave
// undefined, until nothing more helps; taken in archive order.
void Converter::takeArchive(const ConvertInput& archive)
{
    // Marks the members to take. The choice is finished first and take() runs afterwards, so the
    // order of discovery does not affect the layout.
    std::vector<bool> chosen(archive.members.size(), false);
    // Each round picks at most one member and then works out the missing names again. If two
    // members define _f, the first one picked satisfies it and the second is not pulled in for _f.
    // A round without a pick ends the loop.
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<const CoffObject*> objects;
        for (const Module& m : modules_)
            objects.push_back(&m.source->object);
        for (size_t i = 0; i < archive.members.size(); i++)
            if (chosen[i])
                objects.push_back(&archive.members[i].object);
        std::set<std::string> missing = undefinedNames(objects);
        for (size_t i = 0; i < archive.members.size() && !changed; i++) {
            if (chosen[i])
                continue;
            for (const CoffSymbol& s : archive.members[i].object.symbols) {
                // A member is wanted only for a name that is missing now; its own undefined names
                // count from the next round on.
                if (isDefinedExternal(s) && missing.count(s.name)) {
                    chosen[i] = changed = true;
                    break;
                }
            }
        }
    }
    // Archive order decides both the place in the segments and which copy of a COMDAT section is
    // kept.
    for (size_t i = 0; i < archive.members.size(); i++)
        if (chosen[i])
            take(archive.members[i]);
}

uint32_t alignUp(uint32_t v, uint32_t a)
{
    // Rounds up to a multiple of a, which must not be 0: v 0x13 with a 16 gives 0x22 / 16 * 16 =
    // 0x20.
    return (v + a - 1) / a * a;
}

void place(std::vector<uint8_t>* segment, Placed* placed, const CoffSection& sec, uint8_t fill)
{
    // Padding goes in front of the section, so its own alignment decides the gap. A segment of
    // 0x13 bytes and an alignment of 16 give 13 fill bytes and offset 0x20. Uninitialised sections
    // bring their zeros in sec.bytes and need no special case.
    uint32_t offset = alignUp((uint32_t)segment->size(), sec.alignment);
    segment->resize(offset, fill);
    placed->offset = offset;
    segment->insert(segment->end(), sec.bytes.begin(), sec.bytes.end());
}

void Converter::layout()
{
    // Gaps before code sections are filled with one-byte nop instructions, other gaps with zeros.
    const uint8_t nop = 0x90, zero = 0;
    for (Module& m : modules_) {
        const CoffObject& obj = m.source->object;
        // A module without code or constants keeps this value, the end of the code segment so far.
        // For others it is replaced below.
        m.label = (uint32_t)text_.size();
        bool first = true;
        // Kinds are the inner loop here, so each module's code and constants stay together.
        for (Kind kind : {Kind::code, Kind::rodata}) {
            for (size_t i = 0; i < obj.sections.size(); i++) {
                if (m.sections[i].kind != kind)
                    continue;
                place(&text_, &m.sections[i], obj.sections[i], kind == Kind::code ? nop : zero);
                // Takes the offset after padding, so the label names the first section's real
                // start and not the gap before it.
                if (first)
                    m.label = m.sections[i].offset;
                first = false;
            }
        }
    }
    // Kinds are the outer loop here, unlike above, so that uninitialised data of every module
    // follows all initialised data.
    for (Kind kind : {Kind::data, Kind::bss}) {
        for (Module& m : modules_) {
            const CoffObject& obj = m.source->object;
            for (size_t i = 0; i < obj.sections.size(); i++)
                if (m.sections[i].kind == kind)
                    place(&data_, &m.sections[i], obj.sections[i], zero);
        }
        // Must be taken between the two passes, before the zeros are appended.
        if (kind == Kind::data)
            dataInitialised_ = (uint32_t)data_.size();
    }
    for (const Module& m : modules_) {
        const CoffObject& obj = m.source->object;
        listing_ += "module " + m.source->label + " at code " + hex(m.label) + "\n";
        for (size_t i = 0; i < obj.sections.size(); i++) {
            Kind k = m.sections[i].kind;
            if ((inCodeSegment(k) || inDataSegment(k)) && !obj.sections[i].bytes.empty())
                listing_ += "  " + obj.sections[i].name + (inCodeSegment(k) ? " code " : " data ") +
                            hex(m.sections[i].offset) + " size " + hex((uint32_t)obj.sections[i].bytes.size()) + "\n";
        }
    }
}

Target Converter::resolveByName(const Module& m, const std::string& name)
{
    // Definitions in the modules come before bindings. A symbol's value is its offset within its
    // section, so a section at 0x40 and a value of 8 give 0x48. This needs the offsets set by
    // layout().
    auto def = globals_.find(name);
    if (def != globals_.end()) {
        const Placed& p = modules_[def->second.module].sections[def->second.section - 1];
        if (inCodeSegment(p.kind))
            return Target{Target::code, p.offset + def->second.value, 0};
        if (inDataSegment(p.kind))
            return Target{Target::data, p.offset + def->second.value, 0};
        fail(m.source->label, "symbol " + cName(name) + " lies in a section the object does not carry");
        return Target{Target::invalid, 0, 0};
    }
    auto b = bound_.find(name);
    if (b != bound_.end())
        return Target{Target::external, 0, b->second};
    // insert() reports whether the name is new, so just the first reference produces the message.
    if (reported_.insert(name).second)
        fail("", "undefined symbol " + cName(name) + " (" + name + ", referenced from " + m.source->label +
                     ") is not in the plug-in's binding table");
    return Target{Target::invalid, 0, 0};
}

Target Converter::resolve(const Module& m, uint32_t index)
{
    const CoffObject& obj = m.source->object;
    // Auxiliary slots are kept in the table to preserve numbering, but they are not symbols and
    // cannot be a target. Callers may index the symbol table with this number once the result is
    // not invalid.
    if (index >= obj.symbols.size() || obj.symbols[index].auxiliary) {
        fail(m.source->label, "relocation names no symbol");
        return Target{Target::invalid, 0, 0};
    }
    const CoffSymbol& s = obj.symbols[index];
    if (s.section > 0 && (size_t)s.section <= obj.sections.size()) {
        // The module's own section is tried before any lookup by name, so static symbols with the
        // same name in two modules stay apart.
        const Placed& p = m.sections[s.section - 1];
        if (inCodeSegment(p.kind))
            return Target{Target::code, p.offset + s.value, 0};
        if (inDataSegment(p.kind))
            return Target{Target::data, p.offset + s.value, 0};
        // The section was dropped in favour of an earlier copy, so an external symbol is looked up
        // by name and leads to that copy. A static symbol has no entry in globals_ and is reported
        // below.
        if (p.kind == Kind::duplicate && s.storageClass == coffClassExternal)
            return resolveByName(m, s.name);
        fail(m.source->label, "reference to " + obj.sections[s.section - 1].name +
                                  ", which the object does not carry");
        return Target{Target::invalid, 0, 0};
    }
    if (isUndefinedReference(s))
        return resolveByName(m, s.name);
    fail(m.source->label, "reference to symbol " + cName(s.name) + ", which is absolute or debug-only");
    return Target{Target::invalid, 0, 0};
}

uint32_t recordInfo(uint32_t symbol, bool pcrel, bool external)
{
    // The low bits hold a segment number for local records or a symbol number for external ones;
    // length and flags are combined with them.
    uint32_t info = symbol | (uint32_t)aoutRelocLengthWord << aoutRelocLengthShift;
    if (pcrel)
        info |= aoutRelocPcrel;
    if (external)
        info |= aoutRelocExtern;
    return info;
}

void Converter::relocateSection(const Module& m, size_t index)
{
    const CoffSection& sec = m.source->object.sections[index];
    const Placed& placed = m.sections[index];
    bool code = inCodeSegment(placed.kind);
    // Anything that is not in the code segment is taken to be data, so this must be called just
    // for sections that layout() has placed.
    std::vector<uint8_t>& segment = code ? text_ : data_;
    std::vector<Record>& records = code ? textRecords_ : dataRecords_;
    // Data addresses count on from the end of the code, so the code segment must have its final
    // size by now.
    const uint32_t textSize = (uint32_t)text_.size();
    for (const CoffReloc& r : sec.relocs) {
        std::string where = m.source->label + " " + sec.name + "+" + hex(r.address);
        // Widened to 64 bits, so that an address near 4 GiB cannot wrap and pass the test.
        if ((uint64_t)r.address + 4 > sec.bytes.size()) {
            fail(where, "relocation patches a word outside its section");
            continue;
        }
        uint32_t p = placed.offset + r.address;  // within the segment
        // Read before the word is overwritten. The addend is gone afterwards, so each section may
        // be relocated only once.
        uint32_t addend = aoutRead32(&segment[p]);
        Target t = resolve(m, r.symbol);
        if (t.kind == Target::invalid)
            continue;
        const std::string name = cName(m.source->object.symbols[r.symbol].name);
        uint32_t word, info;
        if (r.type == coffRelocDir32 && t.kind == Target::code) {
            // A target at 0x40 with addend 4 gives 0x44.
            word = t.offset + addend;
            info = recordInfo(aoutSegmentText, false, false);
        } else if (r.type == coffRelocDir32 && t.kind == Target::data) {
            // With 0x200 bytes of code, a target at data offset 0x10 and addend 4 give 0x214.
            word = textSize + t.offset + addend;
            info = recordInfo(aoutSegmentData, false, false);
        } else if (r.type == coffRelocRel32 && code && t.kind == Target::code) {
            // The distance is measured from the end of the 4-byte field. With P 0x20 and addend 0,
            // a target at 0x100 gives 0xDC; one at 0x10 wraps to 0xFFFFFFEC, which is -20. Both
            // ends must be in the code segment.
            word = t.offset + addend - (p + 4);
            info = recordInfo(aoutSegmentText, true, false);
        } else if (r.type == coffRelocRel32 && code && t.kind == Target::external && addend == 0) {
            // The distance is unknown here, so the word is cleared and the record carries the
            // binding's number. A nonzero addend does not reach this branch and is refused.
            word = 0;
            info = recordInfo(t.number, true, true);
        } else {
            // What is left gets an error that names the relocation, the target and the side it
            // comes from. The word stays unpatched and no record is added.
            std::string kind = r.type == coffRelocDir32   ? "absolute"
                               : r.type == coffRelocRel32 ? "pc-relative"
                                                          : "type " + hex(r.type);
            std::string to = t.kind == Target::external ? "bound function " + name
                             : t.kind == Target::code   ? "code (" + name + ")"
                                                        : "data (" + name + ")";
            fail(where, kind + " reference to " + to + (code ? "" : " from data") +
                            (t.kind == Target::external && addend != 0 ? " with an addend" : "") +
                            ": no relocation the loader applies");
            continue;
        }
        aoutWrite32(&segment[p], word);
        records.push_back(Record{p, info});
    }
}

// Numbers named by the table hold their undefined externals; the free numbers below the
// highest take the module labels and then the entry; what does not fit follows the highest
// number, and free numbers left over hold empty type-0 slots.
std::vector<OutSymbol> Converter::symbolTable()
{
    // One more than the highest bound number. Without bindings it is 0, and all symbols are simply
    // appended.
    uint32_t count = 0;
    for (const ConvertBinding& b : bindings_)
        count = std::max(count, b.number + 1);
    std::vector<OutSymbol> slots(count, OutSymbol{aoutTypeNone, "", 0});
    std::vector<bool> taken(count, false);
    for (const ConvertBinding& b : bindings_) {
        // The slot's index must equal the binding's number, because external records name the
        // symbol by that index.
        slots[b.number] = OutSymbol{aoutTypeUndefined, "_" + b.name, 0};
        taken[b.number] = true;
    }
    std::vector<OutSymbol> defined;
    for (const Module& m : modules_)
        defined.push_back(OutSymbol{aoutTypeLocalText, m.source->label, m.label});
    // Asks globals_ first, so a missing entry gives the one message below and not an undefined
    // symbol message as well. front() relies on run() having returned early when there are no
    // modules.
    Target entry = globals_.count(AOUT_ENTRY_NAME) ? resolveByName(modules_.front(), AOUT_ENTRY_NAME)
                                                   : Target{Target::invalid, 0, 0};
    if (entry.kind == Target::code)
        defined.push_back(OutSymbol{aoutTypeExternalText, AOUT_ENTRY_NAME, entry.offset});
    else
        fail("", "no module defines the entry " AOUT_ENTRY_NAME " in code");
    // With bindings 0, 1 and 4 and two modules, the labels take slots 2 and 3 and the entry
    // follows as 5. next counts the symbols already given a slot; the rest are appended.
    size_t next = 0;
    for (uint32_t i = 0; i < count && next < defined.size(); i++)
        if (!taken[i])
            slots[i] = defined[next++];
    slots.insert(slots.end(), defined.begin() + next, defined.end());
    return slots;
}

void Converter::write(const std::vector<OutSymbol>& symbols, ConvertResult* result)
{
    auto byAddress = [](const Record& a, const Record& b) { return a.address < b.address; };
    // Records were collected in section order, and nothing orders the relocations within a
    // section, so both lists are sorted by address.
    std::sort(textRecords_.begin(), textRecords_.end(), byAddress);
    std::sort(dataRecords_.begin(), dataRecords_.end(), byAddress);

    // Room for the length word is reserved first, so offsets count from the table's start. The
    // length is filled in once all names are in and includes the word itself.
    std::vector<uint8_t> strings(aoutStringsHeader, 0);
    std::map<std::string, uint32_t> offsets;
    for (const OutSymbol& s : symbols) {
        // Symbols with equal names share one string.
        if (offsets.count(s.name))
            continue;
        offsets[s.name] = (uint32_t)strings.size();
        strings.insert(strings.end(), s.name.begin(), s.name.end());
        strings.push_back(0);
    }
    aoutWrite32(strings.data(), (uint32_t)strings.size());

    std::vector<uint8_t>& out = result->image;
    // Zeroed first, so header fields that are not set below stay 0.
    out.assign(aoutHeaderSize, 0);
    aoutWrite32(&out[aoutInfo], aoutMagic);
    aoutWrite32(&out[aoutText], (uint32_t)text_.size());
    aoutWrite32(&out[aoutData], (uint32_t)data_.size());
    // The header holds sizes in bytes, so each count is multiplied by its record size.
    aoutWrite32(&out[aoutSyms], (uint32_t)symbols.size() * aoutSymbolSize);
    aoutWrite32(&out[aoutTrsize], (uint32_t)textRecords_.size() * aoutRelocSize);
    aoutWrite32(&out[aoutDrsize], (uint32_t)dataRecords_.size() * aoutRelocSize);
    // The order is fixed: code, data, code relocations, data relocations, symbols, strings. The
    // header gives sizes and no offsets, so a reader finds each part by adding up those before it.
    out.insert(out.end(), text_.begin(), text_.end());
    out.insert(out.end(), data_.begin(), data_.end());
    for (const std::vector<Record>* list : {&textRecords_, &dataRecords_}) {
        for (const Record& r : *list) {
            uint8_t rec[aoutRelocSize];
            aoutWrite32(rec, r.address);
            aoutWrite32(rec + 4, r.info);
            out.insert(out.end(), rec, rec + aoutRelocSize);
        }
    }
    for (const OutSymbol& s : symbols) {
        uint8_t sym[aoutSymbolSize] = {};
        // offsets already holds each name from the loop above, so the lookup does not add an
        // entry.
        aoutWrite32(sym + aoutSymbolStrx, offsets[s.name]);
        sym[aoutSymbolType] = s.type;
        aoutWrite32(sym + aoutSymbolValue, s.value);
        out.insert(out.end(), sym, sym + aoutSymbolSize);
    }
    out.insert(out.end(), strings.begin(), strings.end());

    result->textSize = (uint32_t)text_.size();
    result->dataSize = (uint32_t)data_.size();
    result->symbolCount = (uint32_t)symbols.size();
    result->textRelocCount = (uint32_t)textRecords_.size();
    result->dataRelocCount = (uint32_t)dataRecords_.size();
    std::string head = plugin_ + ": a_text " + std::to_string(result->textSize) + ", a_data " +
                       std::to_string(result->dataSize) + " (" + std::to_string(dataInitialised_) +
                       " initialised), " + std::to_string(result->symbolCount) + " symbols, " +
                       std::to_string(result->textRelocCount) + " code and " +
                       std::to_string(result->dataRelocCount) + " data relocations\n";
    std::string table;
    for (size_t i = 0; i < symbols.size(); i++)
        table += "symbol " + std::to_string(i) + " type " + std::to_string(symbols[i].type) + " " +
                 hex(symbols[i].value) + " " + symbols[i].name + "\n";
    result->listing = head + listing_ + table;
}

bool Converter::run(const std::vector<ConvertInput>& inputs, ConvertResult* result)
{
    // Input order matters: an archive is searched for names that are missing so far, so it must
    // come after the modules that need it.
    for (const ConvertInput& in : inputs) {
        if (in.archive)
            takeArchive(in);
        else
            take(in.module);
    }
    if (modules_.empty()) {
        fail("", "no modules");
        return false;
    }
    // Must come before any relocation, which needs the final offsets of all sections and the full
    // size of the code.
    layout();
    for (const Module& m : modules_)
        for (size_t i = 0; i < m.sections.size(); i++)
            if (inCodeSegment(m.sections[i].kind) || m.sections[i].kind == Kind::data)
                relocateSection(m, i);
    std::vector<OutSymbol> symbols = symbolTable();
    // Tested after symbolTable(), which can still report a missing entry. On failure the result is
    // left untouched.
    if (!errors_->empty())
        return false;
    write(symbols, result);
    return true;
}

}  // namespace

bool convertObject(const std::string& plugin, const std::vector<ConvertInput>& inputs,
                   const std::vector<ConvertBinding>& bindings, ConvertResult* result,
                   std::vector<std::string>* errors)
{
    Converter converter(plugin, bindings, errors);
    return converter.run(inputs, result);
}

bool convertParseBindings(const std::string& text, std::vector<ConvertBinding>* bindings,
                          std::string* error)
{
    std::set<uint32_t> numbers;
    std::set<std::string> names;
    size_t at = 0;
    // Reads rows such as "3:f,7:g". Empty text gives no bindings and succeeds, and a comma at the
    // very end is accepted because no text follows it.
    while (at < text.size()) {
        size_t end = text.find(',', at);
        std::string row = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        size_t colon = row.find(':');
        char* stop = nullptr;
        // stop shows where the digits ended; it must be exactly at the colon, so "3x:f" is
        // refused.
        unsigned long number = colon == std::string::npos ? 0 : strtoul(row.c_str(), &stop, 10);
        std::string name = colon == std::string::npos ? "" : row.substr(colon + 1);
        // An empty number needs its own test: for ":f" strtoul stops at the start, which is where
        // the colon is. The upper limit keeps the number within the symbol field of a relocation
        // record.
        if (colon == 0 || colon == std::string::npos || stop != row.c_str() + colon || name.empty() ||
            number > aoutRelocSymbolMask) {
            *error = "binding \"" + row + "\" is not number:name";
            return false;
        }
        // A number is a slot in the symbol table and a name is a key in the converter's map, so
        // neither may occur twice. Rows accepted before a failure remain in the caller's list.
        if (!numbers.insert((uint32_t)number).second || !names.insert(name).second) {
            *error = "binding \"" + row + "\" repeats a number or a name";
            return false;
        }
        bindings->push_back(ConvertBinding{(uint32_t)number, name});
    }
    return true;
}
