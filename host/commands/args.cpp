// args.cpp -- parsing the command line: a command, its operands and options in any
// order, "--name value" or "--name=value".
#include "commands/args.h"

#include <math.h>
#include <stdlib.h>

#include <map>
#include <set>

#include "wipes_error.h"

namespace {

// The options each command takes besides --plugins and --quiet.
const std::map<std::string, std::set<std::string>> argsCommands = {
    {"list", {}},
    {"render",
     {"-o", "-y", "--overwrite", "--option", "--length", "--crop", "--fields", "--hold", "--codec", "--codec-opt",
      "--at", "--b-from", "--transition-only", "--no-audio", "--rate", "--reencode"}},
    {"join",
     {"-o", "-y", "--overwrite", "--with", "--length", "--crop", "--fields", "--hold", "--codec", "--codec-opt", "--in",
      "--out", "--no-audio", "--rate", "--reencode"}},
    {"sheet", {"-o", "-y", "--overwrite", "--option", "--length", "--crop", "--fields", "--hold", "--a", "--b"}},
    {"maps", {}},
    {"check", {}},
    {"demo", {"--length"}},
    {"help", {}},
    {"version", {}},
};

// Whether any command, or every command, takes name.
bool argsKnown(const std::string& name)
{
    // These two are in no command's set in argsCommands, since every command takes them; argsParse
    // makes the same exception when it checks an option against its command.
    if (name == "--plugins" || name == "--quiet")
        return true;
    for (const auto& command : argsCommands)
        if (command.second.count(name))
            return true;
    return false;
}

// Options that stand alone; all others take a value.
const std::set<std::string> argsFlags = {"--quiet",           "--hold",     "-y",        "--overwrite",
                                         "--transition-only", "--no-audio", "--reencode"};

// Reads a whole number from low to high, both ends included. A sign, a space or a decimal point
// fails the digit test, so "-5" and "+5" are refused before the range is looked at. The option's
// name serves the messages alone.
int32_t argsNumber(const std::string& option, const std::string& text, int32_t low, int32_t high)
{
    // The limit of nine digits keeps std::stoi from throwing out_of_range: 999999999 still fits an
    // int32_t. A longer text is refused here even when it is only padded with zeros.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        throw WipesUsage(option + " takes a number, not '" + text + "'");
    int32_t v = std::stoi(text);
    if (v < low || v > high)
        throw WipesUsage(option + " must be from " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
                         text);
    return v;
}

// Cuts the text at its commas and fills the rectangle in the order x, y, width, height. For
// "10,20,300,200" the parts start at 0, 3, 6 and 10. Each must lie in 0 .. 32767; the size of the
// picture is not known at this point, so the rectangle is not compared with it.
CropRect argsCrop(const std::string& text)
{
    CropRect c;
    int32_t* parts[4] = {&c.x, &c.y, &c.width, &c.height};
    size_t at = 0;
    for (int i = 0; i < 4; i++) {
        // The last part runs to the end of the text instead of to a comma. A fifth value therefore
        // stays inside it ("200,5") and is refused by argsNumber for its comma, while a missing
        // value shows as a comma not found.
        size_t end = i < 3 ? text.find(',', at) : text.size();
        if (end == std::string::npos)
            throw WipesUsage("--crop takes X,Y,W,H, not '" + text + "'");
        *parts[i] = argsNumber("--crop", text.substr(at, end - at), 0, 32767);
        at = end + 1;
    }
    return c;
}

// The rates of 1001 parts, by the frames of the whole rate they stand for (30 for 29.97).
const int32_t argsThousandRates[] = {24, 30, 48, 60, 120};

// --rate: frames a second as a whole number (25), one of the 1001 rates by its usual name
// (23.976, 29.97, 59.94) or as a fraction (30000/1001), from 1 to 240.
void argsRate(const std::string& text, int32_t& num, int32_t& den)
{
    const std::string forms = "--rate takes frames a second: 25, 29.97, 59.94 or a fraction such as 30000/1001, not '" +
                              text + "'";
    // A slash decides the form first, then a text of digits alone, and what is left is tried as a
    // decimal. All three end in num and den, which share the range check at the bottom.
    const size_t slash = text.find('/');
    if (slash != std::string::npos) {
        const std::string n = text.substr(0, slash), d = text.substr(slash + 1);
        // Both halves pass the same digit and length test as argsNumber, so std::stoi cannot
        // overflow. In "1/2/3" the second half is "2/3", which the test refuses. The fraction is
        // kept as written, not reduced: 50/2 gives num 50 and den 2.
        for (const std::string& part : {n, d})
            if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
                throw WipesUsage(forms);
        num = std::stoi(n), den = std::stoi(d);
    } else if (!text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos) {
        num = std::stoi(text), den = 1;
    } else {
        if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789.") != std::string::npos)
            throw WipesUsage(forms);
        const double rate = atof(text.c_str());
        // Zero marks that no rate has matched yet. A decimal is not turned into a fraction of its
        // own: it has to fall close to one of the listed rates, so 29.97 becomes 30000/1001 and
        // 24.5 is refused.
        num = den = 0;
        // The usual names are rounded to two or three places: 29.97 lies within 0.01 % of 30000/1001.
        for (int32_t whole : argsThousandRates)
            if (fabs(rate * 1001 / (whole * 1000) - 1) < 1e-4)
                num = whole * 1000, den = 1001;
        if (num == 0)
            throw WipesUsage(forms);
    }
    // Testing den first refuses "25/0", and num < den means less than one frame a second. The
    // upper limit is compared by multiplying, which avoids rounding, and in 64 bits, because 240
    // times a nine-digit den does not fit 32. For 30000/1001 the test is 30000 against 240240.
    if (den <= 0 || num < den || static_cast<int64_t>(num) > 240LL * den)
        throw WipesUsage("--rate must be from 1 to 240 frames a second, not " + text);
}

// An in- or out-point, kept for the operand it follows.
void argsTrim(std::map<size_t, std::string>& points, const std::string& name, const std::string& value, size_t after,
              const Arguments& a)
{
    // The command word is not counted as an operand, so in "join a.y4m --in 10 b.y4m" after is 1
    // and the point is stored under index 0, that of a.y4m. Zero means no clip has been named yet,
    // and after - 1 would wrap around.
    if (after == 0)
        throw WipesUsage(name + " trims the clip it follows; give it after that clip");
    // emplace leaves an existing entry alone and says so, which is how a second --in for the same
    // clip is noticed. In- and out-points have separate maps, so a clip may have one of each.
    if (!points.emplace(after - 1, value).second)
        throw WipesUsage(name + " is given twice for " + a.positional[after - 1]);
}

// One option; after is the number of operands before it.
void argsTake(Arguments& a, const std::string& name, const std::string& value, size_t after)
{
    // Runs after argsParse has matched the name against the command, so no branch is needed for an
    // unknown one. Repeating a single-valued option keeps the last value, while --with, --length
    // and --codec-opt also collect theirs in order. A new option needs a branch here, an entry in
    // argsCommands and, if it stands alone, one in argsFlags; without the last it would swallow
    // the word after it.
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
        a.length = argsNumber(name, value, 1, 1000000), a.lengthGiven = true, a.lengths.push_back(a.length);
    else if (name == "--with")
        a.with.push_back(value);
    else if (name == "--in")
        argsTrim(a.inPoints, name, value, after, a);
    else if (name == "--out")
        argsTrim(a.outPoints, name, value, after, a);
    else if (name == "--crop")
        a.crop = argsCrop(value), a.cropped = true;
    else if (name == "--codec")
        a.codec = value;
    else if (name == "--codec-opt")
        a.codecOptions.push_back(value);
    else if (name == "--at")
        a.at = value;
    else if (name == "--b-from")
        a.bFrom = value;
    else if (name == "--transition-only")
        a.transitionOnly = true;
    else if (name == "--no-audio")
        a.noAudio = true;
    else if (name == "--reencode")
        a.reencode = true;
    else if (name == "--rate")
        argsRate(value, a.rateNum, a.rateDen);
    else if (name == "--a")
        a.clipA = value;
    else if (name == "--b")
        a.clipB = value;
    else if (name == "--fields") {
        // Checked here so that argsFieldOrder can take any text other than "tff" and "bff" as
        // progressive.
        if (value != "progressive" && value != "tff" && value != "bff")
            throw WipesUsage("--fields takes progressive, tff or bff, not '" + value + "'");
        a.fields = value;
    }
}

}  // namespace

// Works in two passes, because options may come before the command they belong to. The loop sorts
// the words into operands and pending options; once the command is known, each option is checked
// against it and applied. Range and form errors of a value therefore show up only after the whole
// line has been split.
Arguments argsParse(int argc, char** argv)
{
    Arguments a;
    // An option waiting for the second pass. The operand count has to be noted while reading,
    // since by then positional holds all operands and the place of an --in or --out among them
    // would be lost.
    struct Given {
        std::string name, value;
        size_t after;  // operands before it
    };
    std::vector<Given> options;
    bool operandsOnly = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // A lone "-" is shorter than two characters and so counts as an operand, which lets it
        // name the standard input. The first operand becomes the command, the others go to
        // positional.
        if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
            if (a.command.empty())
                a.command = arg;
            else
                a.positional.push_back(arg);
            continue;
        }
        // After this word everything is an operand, which allows file names that begin with a
        // dash.
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        // Replaces a command already read, so "wipes render --help" shows the help. Reading goes
        // on: later operands land in positional, and other options are then checked against the
        // empty sets of help and version. When both are given, the last one counts.
        if (arg == "-h" || arg == "--help" || arg == "--version") {
            a.command = arg == "--version" ? "version" : "help";
            continue;
        }
        std::string name = arg, value;
        size_t eq = arg.find('=');
        // Only names with two dashes can carry their value after an equals sign; "-o=x" is looked
        // up whole and is unknown. The cut is at the first sign, so "--codec-opt=profile:v=3"
        // gives the value "profile:v=3".
        bool inlineValue = arg.compare(0, 2, "--") == 0 && eq != std::string::npos;
        if (inlineValue)
            name = arg.substr(0, eq), value = arg.substr(eq + 1);
        // Tested against all commands together, since this one's command may still be to come. It
        // has to be settled now: without knowing the option there is no telling whether the next
        // word is its value or an operand.
        if (!argsKnown(name))
            throw WipesUsage("unknown option " + name);
        if (argsFlags.count(name)) {
            if (inlineValue)
                throw WipesUsage(name + " takes no value");
        } else {
            if (!inlineValue) {
                if (i + 1 >= argc)
                    throw WipesUsage(name + " needs a value");
                // The next word is taken whatever it looks like, so "-o -" names the standard
                // output. Advancing i keeps the loop from reading that word again as an operand.
                value = argv[++i];
            }
            // An empty value would read as the option not given at all.
            if (value.empty())
                throw WipesUsage(name + " needs a value, not an empty one");
        }
        options.push_back({name, value, a.positional.size()});
    }
    if (a.command.empty())
        throw WipesUsage("no command given");
    // Looked up only after the loop, when --help or --version may have taken the place of the word
    // typed as command.
    auto command = argsCommands.find(a.command);
    if (command == argsCommands.end())
        throw WipesUsage("unknown command '" + a.command + "'");
    // Options are applied in the order given; the last-wins rule and the order of the collected
    // lists in argsTake depend on it.
    for (const Given& o : options) {
        if (o.name != "--plugins" && o.name != "--quiet" && !command->second.count(o.name))
            throw WipesUsage("wipes " + a.command + " takes no option " + o.name);
        argsTake(a, o.name, o.value, o.after);
    }
    return a;
}

// A const at namespace scope is private to its source file by default. The extern declaration in
// args.h, included above, is what lets other files link to it.
const char argsVersion[] = "1.1";

namespace {

// Maps the letter of a clip's header: 't' and 'b' are the interlaced orders, and any other letter
// is progressive.
FieldOrder argsOrderOf(char interlace)
{
    return interlace == 't' ? FieldOrder::topFirst : interlace == 'b' ? FieldOrder::bottomFirst : FieldOrder::progressive;
}

// Wording for the message of argsFieldOrder, chosen to follow "is".
const char* argsOrderText(FieldOrder order)
{
    return order == FieldOrder::topFirst ? "interlaced top field first"
           : order == FieldOrder::bottomFirst ? "interlaced bottom field first"
                                              : "progressive";
}

}  // namespace

FieldOrder argsFieldOrder(const Arguments& args, const std::string& nameA, char interlaceA, const std::string& nameB,
                          char interlaceB)
{
    const std::string& f = args.fields;
    // A given --fields settles the order without a look at the headers, which is how two clips of
    // different orders can still be rendered together.
    if (!f.empty())
        return f == "tff" ? FieldOrder::topFirst : f == "bff" ? FieldOrder::bottomFirst : FieldOrder::progressive;
    // The orders are compared, not the letters, so two different letters that both mean
    // progressive agree.
    const FieldOrder a = argsOrderOf(interlaceA), b = argsOrderOf(interlaceB);
    // The error is filed under clip B and describes it first. With a progressive A and a top-first
    // B it reads "is interlaced top field first, A is progressive", followed by the advice.
    if (a != b)
        throw WipesError(nameB, std::string("is ") + argsOrderText(b) + ", " + nameA + " is " + argsOrderText(a) +
                                    "; give --fields tff, bff or progressive to say how both are rendered");
    return a;
}

std::string argsUsage()
{
    // A raw string: line breaks and indentation are printed as they stand, and backslashes are not
    // escapes. The text opens right after the parenthesis so that no blank line comes first, and a
    // closing parenthesis followed by a quote would end it early. Nothing ties it to the tables
    // above, so a changed option or default has to be edited here as well.
    return R"(usage: wipes [--plugins DIR] [--quiet] COMMAND ...

Video transitions through the wipe plug-ins.

  wipes render PLUGIN A B -o OUT [-y] [--length N] [--at IN] [--b-from IN] [--transition-only]
               [--option N|NAME] [--crop X,Y,W,H] [--fields progressive|tff|bff] [--hold]
               [--no-audio] [--codec NAME] [--codec-opt KEY=VALUE]... [--rate FPS] [--reencode]
      the edit from clip A to clip B: A up to the transition, the transition (positions
      0 .. length, default 25), then B after it. By default the transition covers A's last
      frames and B's first, as an editor places it; OUT follows A's coding and carries the
      sound of both
  wipes join CLIP CLIP... -o OUT --with PLUGIN[:OPTION]... [-y] [--length N]... [--in IN] [--out OUT]
             [--crop X,Y,W,H] [--fields progressive|tff|bff] [--hold] [--no-audio] [--codec NAME]
             [--codec-opt KEY=VALUE]... [--rate FPS] [--reencode]
      one edit of many clips with a transition at every cut, each overlapping the clips either
      side of it as render's does (a join of two clips is render's edit); OUT follows the first
      clip's coding and carries the sound of all, crossfaded over every transition. --with
      names each cut's plug-in and option (diamond, flap:left; cut for a plain cut), and
      --length its length: once for all cuts, or once for each in order. --in and --out trim
      the clip they follow, in the forms of --at; --out names the first frame not used
  wipes join EDIT.otio -o OUT [-y] [--with PLUGIN[:OPTION]] [--hold] [--rate FPS] [output options]
      the edit an OpenTimelineIO file describes: its first video track's clips (media
      relative to the file), gaps in black and silence, and transitions reaching into the
      clips' handles by their in and out offsets, each rendered by the plug-in its metadata
      ("wipes": {"plugin": ..., "option": ...}) or its name names, else by --with
  wipes sheet PLUGIN... -o SHEET.png [-y] [--a A --b B] [--option N|NAME] [--length N] [--crop ...]
              [--fields ...]
      a contact sheet: a row per plug-in and option, columns at positions 0, 1/4, 1/2, 3/4 and 1
      of the length (counted as render counts it); without --a and --b the built-in clips are
      used, from their first frames
  wipes list
      the plug-ins found, their revisions and the values --option takes for each
  wipes maps DIR
      the transition maps of the six map plug-ins as PGM files named after them
  wipes check [PLUGIN...]
      drives each plug-in (without names: every one of the folder) through the host
      contract; a pass or fail line per point, and a failure status when any point fails
  wipes demo [--length N]
      renders every plug-in with every option from two built-in clips (moving colour bars and
      a moving zone plate) into demo/ (Y4M) and draws demo/sheet.png
  wipes --version
      the version and the plug-in folder

PLUGIN is a name (wipe_flap, or flap) looked up in the plug-in folder (default: the plugins
folder beside the program's own folder), or a path to a plug-in file.

Where the transition goes:
--at         A's in-point, where the transition starts: a frame number (75), seconds (3.2)
             or timecode HH:MM:SS:FF at the clip's rate, counted from the clip's own start
             timecode (HH:MM:SS;FF drop-frame at 29.97 and 59.94); default: A's last frames
--b-from     B's in-point, where the transition starts in B (same forms); default frame 0
--transition-only
             writes the transition alone, from the same in-points (with --at 0, from both
             clips' first frames)
--length     the transition's positions 0 .. N; in fields for interlaced clips, whose
             in-points stay in frames
--hold       lets a clip end before the transition does, repeating its last frame

Sound: with both clips carrying sound, OUT has A's sound up to the transition, a crossfade
over it, then B's; with one clip silent the other's fades in or out over the transition.
--no-audio drops it. Y4M holds no sound: it is dropped with a note.

Output: .y4m is written directly (8-bit 4:2:2, with A's range as XCOLORRANGE); other formats
are encoded through ffmpeg, following clip A: ProRes keeps its profile, DNxHR its profile,
DNxHD its bit rate class, FFV1, H.264 and HEVC their pixel format (4:2:0 stays 4:2:0), where
the container holds A's codec (.mov: ProRes, DNxHD, H.264, HEVC; .mp4: H.264, HEVC; .mkv: all
of these; .mxf: DNxHD). Otherwise: .mov ProRes 422 HQ, .mp4 H.264, .mkv and .avi FFV1, .mxf
DNxHR HQ (interlaced: DNxHD of the size's class; sound: PCM at 48 kHz), other extensions
ffmpeg's choice. A's colour primaries, transfer, matrix and range are tagged on the output;
interlaced output is coded interlaced with its field order; the output starts with A's timecode
(MOV, MP4, MXF and Matroska hold one). Transparency is not kept.
Frames no transition touches are copied as they were coded, bit for bit, where the clip is
ProRes or DNxHD coded as the output is (the same profile, class, pixel format, colour tags,
field order, every packet a keyframe); only the other frames are decoded and encoded, and the
summary says which were copied. Frames no transition touches that are encoded are decoded by
ffmpeg straight from the clip's file, at the clip's own depth and chroma.
--reencode   encodes every frame instead of copying
--codec      the ffmpeg encoder instead (prores_ks, dnxhd, libx264, ffv1, ...)
--codec-opt  KEY=VALUE passed to ffmpeg as -KEY VALUE after the encoder, repeatable:
             --codec dnxhd --codec-opt b:v=120M, --codec prores_ks --codec-opt profile:v=3;
             pix_fmt=FMT sets the pixel format. Options that shape the encoding only: ffmpeg's
             own options for files, mapping, filters, format, seeking, rate, logs and passes
             are refused, as are file names in x264-params and the like
The plug-ins draw 8-bit 4:2:2 pictures: the transitions' frames of deeper or other chroma
formats are converted (with a note for more than 8 bits), interlaced 4:2:0 field by field.

Clips: 8-bit 4:2:2 Y4M is read directly; anything else (other chroma formats, other
containers, an image sequence such as frames/%04d.png or a folder of images) is decoded
through ffmpeg. A and B need one size and rate, and one field order unless --fields is given.
Clips decoded through ffmpeg give the frames a player shows, by their timestamps (a stream that
starts after zero, an edit list); a clip whose frames come at a variable rate is conformed by
their times to its nominal rate, repeating and dropping frames, with a note.
--rate     the rate variable-rate clips are conformed to instead: 25, 29.97, 30000/1001, ...

--option   the option's entry, by number (0, 1, ...) or name (up, right, down, left;
           normal, reversed; slide-in, melt-away); default the first
--crop     the rectangle the plug-in renders, in frame pixels; outside it clip A stays
--fields   tff or bff split each frame into its two fields and render one position per
           field (positions count fields: length + 1 fields, in (length + 2) / 2 frames;
           with an even length the last frame's second field repeats the final position);
           the default follows the clips' headers
--quiet    no progress bar and no summary; errors are still reported
-y, --overwrite
           replace an output that exists already (refused otherwise)

A clip named - is read from the standard input (Y4M, or anything ffmpeg reads; a piped clip
is copied into an unnamed temporary file first, to count its frames, and read from there with
its sound), and -o - writes Y4M to the standard output. Outputs are written under a temporary name
(.wipes-XXXXXX.EXT) beside the target and renamed when complete; an output that names an
input, or a frame of an input's sequence or folder, is refused, and a symbolic link is
written through to its file. Exit status: 0 done, 1 failed, 2 bad command line,
3 a plug-in crashed.
)";
}
