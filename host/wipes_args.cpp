// wipes_args.cpp -- parsing the command line: a command, its operands and options in any
// order, "--name value" or "--name=value".
#include "wipes_args.h"

#include <map>
#include <set>

#include "wipes_error.h"

namespace {

// The options each command takes besides --plugins and --quiet.
const std::map<std::string, std::set<std::string>> argsCommands = {
    {"list", {}},
    {"render", {"-o", "-y", "--overwrite", "--option", "--length", "--crop", "--fields", "--hold", "--codec"}},
    {"sheet", {"-o", "-y", "--overwrite", "--option", "--length", "--crop", "--hold", "--a", "--b"}},
    {"maps", {}},
    {"check", {}},
    {"demo", {"--length"}},
    {"help", {}},
};

// Options that stand alone; all others take a value.
const std::set<std::string> argsFlags = {"--quiet", "--hold", "-y", "--overwrite"};

// Converts an option's value, with both bounds inclusive. Text is checked before conversion, so a
// sign, a space or an empty value is refused with a usage message.
int32_t argsNumber(const std::string& option, const std::string& text, int32_t low, int32_t high)
{
    // Nine digits at most keep the value below 1000000000, which fits 32 bits, so std::stoi cannot
    // throw.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        throw WipesUsage(option + " takes a number, not '" + text + "'");
    int32_t v = std::stoi(text);
    if (v < low || v > high)
        throw WipesUsage(option + " must be from " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
                         text);
    return v;
}

// Cuts the text at its first three commas and leaves the whole rest to the fourth part. For
// "8,16,320,240" that gives x 8, y 16, width 320, height 240. A fifth number fails too, because
// "240,5" is not all digits.
CropRect argsCrop(const std::string& text)
{
    CropRect c;
    // Filled in the order in which the user writes them.
    int32_t* parts[4] = {&c.x, &c.y, &c.width, &c.height};
    size_t at = 0;
    for (int i = 0; i < 4; i++) {
        size_t end = i < 3 ? text.find(',', at) : text.size();
        if (end == std::string::npos)
            throw WipesUsage("--crop takes X,Y,W,H, not '" + text + "'");
        *parts[i] = argsNumber("--crop", text.substr(at, end - at), 0, 32767);
        at = end + 1;
    }
    return c;
}

// Stores one option that argsParse has already matched against the command's set. A repeated
// option overwrites the earlier value, so the last one wins. Flags ignore value, which is empty
// for them.
void argsTake(Arguments& a, const std::string& name, const std::string& value)
{
    if (name == "--plugins")
        a.pluginFolder = value;
    else if (name == "--quiet")
        a.quiet = true;
    else if (name == "--hold")
        a.hold = true;
    else if (name == "-y" || name == "--overwrite")
        a.overwrite = true;
    else if (name == "-o")
        a.output = value;
    else if (name == "--option")
        a.option = value;
    else if (name == "--length")
        a.length = argsNumber(name, value, 1, 1000000), a.lengthGiven = true;
    else if (name == "--crop")
        a.crop = argsCrop(value), a.cropped = true;
    else if (name == "--codec")
        a.codec = value;
    else if (name == "--a")
        a.clipA = value;
    else if (name == "--b")
        a.clipB = value;
    else if (name == "--fields") {
        // Checked here so that argsFieldOrder can take anything other than tff and bff as
        // progressive.
        if (value != "progressive" && value != "tff" && value != "bff")
            throw WipesUsage("--fields takes progressive, tff or bff, not '" + value + "'");
        a.fields = value;
    }
}

}  // namespace

// Works in two passes, because options may stand before the command they belong to: in "--length
// 10 render ..." the command is still unknown when --length is met. The first pass sorts the
// arguments into command, operands and name-value pairs; the second checks the pairs against the
// command and applies them in the order given.
Arguments argsParse(int argc, char** argv)
{
    Arguments a;
    std::vector<std::pair<std::string, std::string>> options;
    bool operandsOnly = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // A lone "-" is shorter than two characters and so counts as an operand, which lets it
        // stand for a clip. The first operand becomes the command, the later ones its positional
        // arguments.
        if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
            if (a.command.empty())
                a.command = arg;
            else
                a.positional.push_back(arg);
            continue;
        }
        // Everything after "--" is an operand, so a file name may begin with a dash.
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        // Replaces a command already read; an operand that follows goes to the positional
        // arguments, since the command is no longer empty.
        if (arg == "-h" || arg == "--help") {
            a.command = "help";
            continue;
        }
        std::string name = arg, value;
        size_t eq = arg.find('=');
        // The "=" form exists for double-dash names alone. The split is at the first "=", so
        // "--a=x=1.y4m" gives the value "x=1.y4m".
        bool inlineValue = arg.compare(0, 2, "--") == 0 && eq != std::string::npos;
        if (inlineValue)
            name = arg.substr(0, eq), value = arg.substr(eq + 1);
        if (argsFlags.count(name)) {
            if (inlineValue)
                throw WipesUsage(name + " takes no value");
        } else if (!inlineValue) {
            // The next argument is taken whatever it looks like, which is what makes "-o -" work.
            // A name not in argsFlags, even an unknown one, is treated as taking a value; the
            // second pass refuses it.
            if (i + 1 >= argc)
                throw WipesUsage(name + " needs a value");
            value = argv[++i];
        }
        options.emplace_back(name, value);
    }
    // A command line without a command shows the help.
    if (a.command.empty())
        a.command = "help";
    auto command = argsCommands.find(a.command);
    if (command == argsCommands.end())
        throw WipesUsage("unknown command '" + a.command + "'");
    for (const auto& [name, value] : options) {
        // --plugins and --quiet are accepted with every command and are therefore missing from the
        // sets in argsCommands.
        if (name != "--plugins" && name != "--quiet" && !command->second.count(name))
            throw WipesUsage("wipes " + a.command + " takes no option " + name);
        argsTake(a, name, value);
    }
    return a;
}

// An explicit --fields wins over the clip's header. Without it the interlace letter decides: 't'
// is top first, 'b' bottom first, and any other letter progressive.
FieldOrder argsFieldOrder(const Arguments& args, char clipInterlace)
{
    std::string f = args.fields;
    if (f.empty())
        return clipInterlace == 't' ? FieldOrder::topFirst
               : clipInterlace == 'b' ? FieldOrder::bottomFirst
                                      : FieldOrder::progressive;
    return f == "tff" ? FieldOrder::topFirst : f == "bff" ? FieldOrder::bottomFirst : FieldOrder::progressive;
}

std::string argsUsage()
{
    // A raw string, printed with its line breaks as they stand; a closing parenthesis followed by
    // a double quote would end it early. Options and commands listed here are kept apart from
    // argsCommands, so a change to one needs the other changed too.
    return R"(usage: wipes [--plugins DIR] [--quiet] COMMAND ...

Video transitions through the wipe plug-ins.

  wipes list
      the plug-ins found, their revisions and the choices of their options
  wipes render PLUGIN A B -o OUT [-y] [--option N|NAME] [--length N] [--crop X,Y,W,H]
               [--fields progressive|tff|bff] [--hold] [--codec NAME]
      the transition from clip A to clip B: frame (or field) p of A and of B make position p,
      for p = 0 .. length (default 25); OUT gets length + 1 frames
  wipes sheet PLUGIN... -o SHEET.png [-y] [--a A --b B] [--option N|NAME] [--length N] [--crop ...]
      a contact sheet: a row per plug-in and option, columns at positions 0, 1/4, 1/2, 3/4 and 1
      of the length; without --a and --b the built-in clips are used
  wipes maps DIR
      the six transition maps as PGM files
  wipes check [PLUGIN...]
      drives each plug-in (without names: every one of the folder) through the host
      contract; a pass or fail line per point, and a failure status when any point fails
  wipes demo [--length N]
      renders every plug-in with every option from two built-in clips into demo/ (Y4M) and
      draws demo/sheet.png

PLUGIN is a name (wipe_flap, or flap) looked up in the plug-in folder (default: the plugins
folder beside the program's own folder), or a path to a plug-in file.

Clips: 8-bit 4:2:2 Y4M is read directly; anything else (other chroma formats, other
containers, an image sequence such as frames/%04d.png or a folder of images) is decoded
through ffmpeg. OUT: .y4m is written directly, other formats are encoded through ffmpeg
(--codec picks the encoder). A and B need one size and rate. A clip shorter than the
transition is refused unless --hold repeats its last frame.

--option   the option's entry, by number (0, 1, ...) or name (up, right, down, left;
           normal, reversed; slide-in, melt-away); default the first
--crop     the rectangle the plug-in renders, in frame pixels; outside it clip A stays
--fields   tff or bff split each frame into its two fields and render one position per
           field (positions count fields: length + 1 fields, in (length + 2) / 2 frames;
           with an even length the last frame's second field repeats the final position);
           the default follows clip A's header
--quiet    no progress bar and no summary; errors are still reported
-y, --overwrite
           replace an output that exists already (refused otherwise)

A clip named - is read from the standard input (Y4M, or anything ffmpeg reads), and -o -
writes Y4M to the standard output. Outputs are written under a temporary name
(.wipes-XXXXXX.EXT) beside the target and renamed when complete; an output that names an
input, or a frame of an input's sequence or folder, is refused, and a symbolic link is
written through to its file. Exit status: 0 done, 1 failed, 2 bad command line,
3 a plug-in crashed.
)";
}
