// program_commands_test.cpp -- `wipes list`, `sheet`, `maps` and `demo` end to end, and the
// command line's help and refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "program_support.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// The options of the ten plug-ins as the host names them: label, names of the entries.
struct KnownOption {
    // The plug-in's name without folder or .so. It finds the built file, heads the block in the
    // listing and begins the demo's file names.
    const char* plugin;
    // Looked for as a piece of the block, so the run of spaces between its words counts.
    const char* title;
    // Each is one digit, two spaces and the name. The demo and gallery tests cut the name out from
    // index 3, so an entry numbered 10 or higher would break them. An empty vector means no
    // option, which those tests take as one file without a suffix.
    std::vector<std::string> lines;  // the entry lines of `wipes list`
};

// One row per plug-in, shared by the list, demo and gallery tests. Rows whose plug-in is not built
// are passed over, so a partly built tree still tests what it has.
const KnownOption knownOptions[] = {
    {"wipe_globe1", "option    none", {}},
    {"wipe_globe2", "option    none", {}},
    {"wipe_fluid1", "option    none", {}},
    {"wipe_fluid2", "option    order  [label 431, list kind 0]; --option takes:", {"0  normal", "1  reversed"}},
    {"wipe_diamond", "option    order  [label 491, list kind 0]; --option takes:", {"0  normal", "1  reversed"}},
    {"wipe_sweep", "option    order  [label 481, list kind 0]; --option takes:", {"0  normal", "1  reversed"}},
    {"wipe_flap", "option    direction of motion  [label 341, list kind 1]; --option takes:",
     {"0  up", "1  right", "2  down", "3  left"}},
    {"wipe_page", "option    direction of motion  [label 361, list kind 1]; --option takes:",
     {"0  up", "1  right", "2  down", "3  left"}},
    {"wipe_thaw", "option    variant  [label 351, list kind 0]; --option takes:", {"0  slide in", "1  melt away"}},
    {"wipe_pull", "option    direction of motion  [label 371, list kind 1]; --option takes:",
     {"0  up", "1  right", "2  down", "3  left"}},
};

// The block of `wipes list` output for one plug-in.
std::string listBlock(const std::string& out, const std::string& name)
{
    // The heading is the name alone on its line. A match in the middle of a line is refused, so a
    // name that is only the tail of a longer one gives an empty block.
    size_t at = out.find(name + "\n");
    if (at == std::string::npos || (at > 0 && out[at - 1] != '\n'))
        return "";
    // The block runs on for as long as lines begin with a space; the next heading, a blank line or
    // the end of the output closes it.
    size_t end = at + name.size() + 1;
    while (end < out.size() && out[end] == ' ') {
        end = out.find('\n', end);
        // Step past the newline to the start of the next line. A last line without a newline ends
        // the block at the end of the output.
        end = end == std::string::npos ? out.size() : end + 1;
    }
    return out.substr(at, end - at);
}

// The list and gallery tests go by knownOptions: each plug-in of plugins.table has its row.
TEST(ListTest, EveryPluginOfTheTableHasItsKnownOptions)
{
    // An empty table would let the loop below pass without checking anything, hence the check that
    // there are names.
    std::vector<std::string> names = realPluginNames();
    EXPECT_FALSE(names.empty());
    for (const std::string& name : names) {
        bool found = false;
        // Only table names without a row fail here; a row whose name is not in the table goes
        // unnoticed by this test.
        for (const KnownOption& k : knownOptions)
            found = found || name == k.plugin;
        EXPECT_TRUE(found) << name << " has no row in knownOptions: its option as `wipes list` shows it";
    }
}

TEST(ListTest, RealPluginsWithTheHostsNamesForTheirOptions)
{
    ProgramRun run = runWipes({"list", "--plugins", WIPES_REAL_PLUGINS});
    // Counts the plug-ins that are built. With none, the listing has to say so and still exit with
    // 0.
    int listed = 0;
    for (const KnownOption& k : knownOptions) {
        if (!realPluginBuilt(k.plugin))
            continue;
        listed++;
        std::string block = listBlock(run.out, k.plugin);
        ASSERT_FALSE(block.empty()) << k.plugin << " missing from:\n" << run.out;
        EXPECT_NE(block.find("revision  $Id: "), std::string::npos) << block;
        EXPECT_NE(block.find(k.title), std::string::npos) << block;
        // The indent and the newline make this a whole-line match, so a longer name that begins
        // the same way does not pass for the entry.
        for (const std::string& line : k.lines)
            EXPECT_NE(block.find("    " + line + "\n"), std::string::npos) << line << " in\n" << block;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    if (listed == 0) {
        EXPECT_NE(run.out.find("no plug-ins in"), std::string::npos) << run.out;
    }
}

// Every value `wipes list` shows for an option, its number and its name, is one that --option
// takes, and one past the last number is not.
TEST(ListTest, ListedValuesAreWhatOptionTakes)
{
    ScratchDir d;
    // The renders below are many, two for each value and one refusal per plug-in, so the clips are
    // tiny and the length is 1.
    writeY4m(d / "a.y4m", testClip(32, 16, 1, 2));
    writeY4m(d / "b.y4m", testClip(32, 16, 2, 2));
    const std::string out = runWipes({"list", "--plugins", WIPES_REAL_PLUGINS}).out;
    // Gives the exit status alone. Every call writes the same o.y4m, hence -y.
    auto render = [&](const std::string& plugin, const std::string& option) {
        return runWipes({"--quiet", "render", realPlugin(plugin), d / "a.y4m", d / "b.y4m", "-o", d / "o.y4m",
                         "-y", "--length", "1", "--option", option})
            .status;
    };
    int checked = 0;
    for (const KnownOption& k : knownOptions) {
        if (!realPluginBuilt(k.plugin) || k.lines.empty())
            continue;
        std::string block = listBlock(out, k.plugin);
        size_t at = block.find("--option takes:\n");
        ASSERT_NE(at, std::string::npos) << block;
        // 16 is the length of "--option takes:" and its newline, so reading starts at the first
        // entry line.
        std::istringstream values(block.substr(at + 16));
        std::string line;
        int32_t count = 0;
        while (std::getline(values, line)) {
            // For "    1  melt away" the number runs from index 4 to the next space, giving "1",
            // and the name starts after the first double space, giving "melt away". A single space
            // inside a name does no harm, and the name goes to --option as one argument.
            const std::string number = line.substr(4, line.find(' ', 4) - 4), name = line.substr(line.find("  ", 4) + 2);
            EXPECT_EQ(render(k.plugin, number), 0) << k.plugin << " --option " << number;
            EXPECT_EQ(render(k.plugin, name), 0) << k.plugin << " --option " << name;
            count++, checked++;
        }
        EXPECT_EQ(count, static_cast<int32_t>(k.lines.size())) << block;
        // Numbers start at 0, so the count is also the first number past the end: wipe_flap lists
        // 0 to 3 and 4 must be refused. The status is 1, a failed run, and not the 2 of a
        // malformed command line.
        EXPECT_EQ(render(k.plugin, std::to_string(count)), 1) << k.plugin;
    }
    if (checked == 0)
        GTEST_SKIP() << "no plug-in with an option built yet";
}

// A label the host does not know keeps its numbers; broken plug-ins are named with their
// problem and make the listing fail, without hiding the others.
TEST(ListTest, UnknownLabelsShowTheirNumbersAndBrokenPluginsAreReported)
{
    ProgramRun run = runWipes({"list", "--plugins", testPluginDir()});
    // The folder holds plug-ins that cannot be used beside good ones, and one of those is enough
    // to fail the listing.
    EXPECT_EQ(run.status, 1);
    std::string block = listBlock(run.out, "test_good");
    EXPECT_NE(block.find("revision  $Id: testplugin.cpp,v 1.1 2024/01/01 00:00:00 tester Exp $"), std::string::npos)
        << block;
    // Without a name of its own, the label's number stands in for the title, and the entry below
    // likewise shows its number, 1000.
    EXPECT_NE(block.find("option    option 999  [label 999, list kind 0]; --option takes:"), std::string::npos) << block;
    EXPECT_NE(block.find("    0  entry 1000\n"), std::string::npos) << block;
    EXPECT_NE(run.err.find("test_null_info.so: GetOperatorInfo returned null: the plug-in could not set itself up"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("test_one_export.so: does not export OperatorAction"), std::string::npos) << run.err;
    // This plug-in's fault shows only when it renders, so listing it works.
    EXPECT_FALSE(listBlock(run.out, "test_keeps_record").empty()) << "lists what it can load";
}

// A truncated copy of a plug-in is reported in a row of its own, unusable, and the listing
// goes on to the plug-ins after it (a file whose segments lie past its end would be mapped by
// the loader all the same, and the first touch of one kills the program).
TEST(ListTest, TruncatedPluginHasARowOfItsOwn)
{
    if (!realPluginBuilt("wipe_diamond") || !realPluginBuilt("wipe_flap"))
        GTEST_SKIP() << "wipe_diamond and wipe_flap are not built yet";
    ScratchDir d;
    const std::string whole = readFile(realPlugin("wipe_diamond"));
    // The first third keeps the start of the file, which describes segments that now lie past its
    // end. That is the damage the row has to name.
    writeFile(d / "wipe_diamond.so", whole.substr(0, whole.size() / 3));
    writeFile(d / "wipe_flap.so", readFile(realPlugin("wipe_flap")));
    ProgramRun run = runWipes({"list", "--plugins", d.path()});
    // One unusable plug-in fails the whole listing, although wipe_flap is still listed in full
    // below.
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string row = listBlock(run.out, "wipe_diamond");
    EXPECT_NE(row.find("  unusable  cannot be loaded as a plug-in: is damaged: "), std::string::npos) << run.out;
    EXPECT_NE(row.find("reaches beyond the end of the file"), std::string::npos) << row;
    EXPECT_NE(listBlock(run.out, "wipe_flap").find("option    direction of motion"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("wipe_diamond.so: cannot be loaded as a plug-in"), std::string::npos) << run.err;
}

// A decoded picture: rows from the top down, three bytes a pixel and no padding between rows. A
// file that could not be decoded leaves rgb empty.
struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Points at the red byte, with green and blue after it. In a picture 100 wide, (2, 1) is pixel
    // 102 and so byte 306.
    const uint8_t* at(int x, int y) const { return &rgb[static_cast<size_t>((y * width + x) * 3)]; }
};

Png readPng(const std::string& path)
{
    Png p;
    int channels = 0;
    // The last argument asks for three channels whatever the file holds, which the stride of 3 in
    // Png::at relies on.
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (data) {
        // The pixels are copied, so stb's buffer can be freed here and the Png owns its own data.
        p.rgb.assign(data, data + p.width * p.height * 3);
        stbi_image_free(data);
    }
    return p;
}

// Whether a 3 x 3 block around (x, y) is the colour c, within 2 levels.
bool blockIs(const Png& p, int x, int y, std::array<int, 3> c)
{
    // A whole block has to match, so one stray pixel of the right colour does not count. The 2
    // levels leave room for rounding in the conversion from YCbCr to RGB.
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            for (int i = 0; i < 3; i++)
                if (abs(p.at(x + dx, y + dy)[i] - c[static_cast<size_t>(i)]) > 2)
                    return false;
    return true;
}

// The sheet of the good test plug-in over two solid clips: position 0 shows clip A, the last
// column clip B, in their BT.601 colours (studio-range red 81, 90, 240 is RGB 255, 0, 0; blue
// 41, 240, 110 is 0, 0, 255), one row per option entry.
TEST(SheetTest, RowsPerOptionColumnsAtTheQuarterPositions)
{
    ScratchDir d;
    TestClip a, b;
    a.width = b.width = 64;
    a.height = b.height = 48;
    // Length 8 has positions 0 to 8, so nine frames give each position one of its own.
    for (int i = 0; i < 9; i++) {
        a.frames.push_back(testSolid(64, 48, 81, 90, 240));
        b.frames.push_back(testSolid(64, 48, 41, 240, 110));
    }
    writeY4m(d / "a.y4m", a);
    writeY4m(d / "b.y4m", b);
    ProgramRun run = runWipes({"sheet", testPlugin("good"), "--a", d / "a.y4m", "--b", d / "b.y4m", "--length", "8", "-o",
                        d / "sheet.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Two rows, because the good test plug-in's option has two entries.
    EXPECT_NE(run.out.find("wrote " + d / "sheet.png" + ": 2 rows, positions 0 to 8"), std::string::npos) << run.out;
    Png p = readPng(d / "sheet.png");
    ASSERT_GT(p.width, 0) << "not a PNG";
    // Find the thumbnails: the pure red pixels of the first column.
    int left = -1, top = -1;
    // The scan goes row by row, and the block's centre is one pixel in from (x, y), so the first
    // hit is the top left corner of the first thumbnail. Setting left also ends the outer loop.
    for (int y = 0; y < p.height && left < 0; y++)
        for (int x = 0; x < p.width; x++)
            if (blockIs(p, x + 1, y + 1, {255, 0, 0})) {
                left = x, top = y;
                break;
            }
    ASSERT_GE(left, 0) << "no thumbnail of clip A";
    // The columns are 64 + 6 = 70 pixels apart and the rows 48 + 6 = 54. Row 1 is therefore
    // sampled at top + 54 + 24, its middle.
    const int thumb = 48, gap = 6;  // 48 rows fit under the thumbnail height; square pixels
    for (int row = 0; row < 2; row++) {
        int y = top + row * (thumb + gap) + thumb / 2;
        // 48 / 2 + 8 is 32, the middle of a thumbnail 64 pixels wide.
        EXPECT_TRUE(blockIs(p, left + thumb / 2 + 8, y, {255, 0, 0})) << "row " << row << ", position 0";
        // Five columns show positions 0, 2, 4, 6 and 8, so the last one starts 4 * 70 = 280 pixels
        // to the right of the first.
        EXPECT_TRUE(blockIs(p, left + 4 * (64 + gap) + 32, y, {0, 0, 255})) << "row " << row << ", position 8";
        // Half way the wipe shows both: red on one side, blue on the other.
        int mid = left + 2 * (64 + gap);
        // The samples lie 8 pixels in from either edge of the 64, well away from the wipe's edge
        // in the middle.
        bool redLeft = blockIs(p, mid + 8, y, {255, 0, 0}), blueLeft = blockIs(p, mid + 8, y, {0, 0, 255});
        bool redRight = blockIs(p, mid + 56, y, {255, 0, 0}), blueRight = blockIs(p, mid + 56, y, {0, 0, 255});
        EXPECT_TRUE((blueLeft && redRight) || (redLeft && blueRight)) << "row " << row << ", position 4";
        // Ties each row to its option entry; the check before it would also pass with the rows
        // swapped.
        EXPECT_EQ(blueLeft, row == 0) << "entry 0 wipes from the left, entry 1 from the right";
    }
    // Names everything in the folder, so a temporary file left behind by the sheet would fail
    // here.
    EXPECT_EQ(d.names(), (std::vector<std::string>{"a.y4m", "b.y4m", "sheet.png"}));
}

// Whether the plug-ins are built is not asked: the maps have to come out either way.
TEST(MapsTest, SixMapsAsPgmNamedAfterTheirPlugins)
{
    ScratchDir d;
    ProgramRun run = runWipes({"maps", d / "maps"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"wipe_fluid1", "wipe_fluid2", "wipe_diamond", "wipe_sweep", "wipe_globe1", "wipe_globe2"}) {
        std::string pgm = readFile(d / "maps/" + std::string(name) + ".pgm");
        // The header is 3 + 8 + 4 = 15 bytes, and a maximum of 255 means one byte a pixel: 285 *
        // 228 = 64980, so 64995 in all.
        EXPECT_EQ(pgm.size(), 15u + 285 * 228) << name;
        EXPECT_EQ(pgm.compare(0, 15, "P5\n285 228\n255\n"), 0) << name;
    }
}

// The demo in a fresh folder: both clips, a Y4M per plug-in and option with length + 1
// frames, the sheet, and a summary that says where everything is.
TEST(DemoTest, EverythingIntoDemoFolder)
{
    ScratchDir d;
    RunOptions inScratch;
    // The demo is given no output folder and writes demo/ under the current one, so it has to run
    // inside the scratch folder.
    inScratch.cwd = d.path();
    ProgramRun run = runWipes({"demo", "--length", "4", "--plugins", WIPES_REAL_PLUGINS}, inScratch);
    size_t built = 0;
    for (const KnownOption& k : knownOptions)
        built += realPluginBuilt(k.plugin) ? 1 : 0;
    // With nothing built the demo must refuse, and there is nothing further to check.
    if (built == 0) {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("holds no plug-ins to show"), std::string::npos) << run.err;
        return;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    TestClip a = readY4m(d / "demo/clip_a.y4m"), b = readY4m(d / "demo/clip_b.y4m");
    EXPECT_EQ(a.width, 720);
    EXPECT_EQ(a.height, 576);
    EXPECT_EQ(a.frames.size(), 5u);
    // Were the two clips alike, a transition between them would show nothing.
    EXPECT_FALSE(a.frames[0] == b.frames[0]);
    EXPECT_FALSE(a.frames[0] == a.frames[1]) << "the clips move";
    for (const KnownOption& k : knownOptions) {
        if (!realPluginBuilt(k.plugin))
            continue;
        std::vector<std::string> files;
        if (k.lines.empty())
            files.push_back(std::string(k.plugin) + ".y4m");
        for (const std::string& line : k.lines) {
            // Index 3 skips the digit and the two spaces. With no further double space in the
            // line, the length runs to its end, so "0  slide in" gives "slide in" and the file
            // wipe_thaw_slide-in.y4m.
            std::string name = line.substr(3, line.find("  ", 3) - 3);
            for (char& c : name)
                c = c == ' ' ? '-' : c;
            files.push_back(std::string(k.plugin) + "_" + name + ".y4m");
        }
        for (const std::string& f : files) {
            EXPECT_EQ(readY4m(d / ("demo/" + f)).frames.size(), 5u) << f;
            EXPECT_NE(run.out.find("demo/" + f), std::string::npos) << f << " not in the summary";
        }
    }
    Png sheet = readPng(d / "demo/sheet.png");
    EXPECT_GT(sheet.width, 5 * 180);
    EXPECT_NE(run.out.find("contact sheet demo/sheet.png"), std::string::npos) << run.out;
}

// The demo's gallery in a real browser: every preview of the page loads as a picture of 240
// pixels' width, the sheet too, and a screenshot is taken. Without a browser that starts the
// test says so and is skipped.
TEST(GalleryTest, EveryPreviewLoadsInAHeadlessBrowser)
{
    // Chromium refuses to start as root unless --no-sandbox is given.
    const std::vector<std::string> browser = {"chromium", "--headless", "--no-sandbox", "--disable-gpu"};
    auto browse = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = browser;
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv);
    };
    // An empty page tells a browser that cannot start, which skips the test, from a gallery that
    // does not load, which fails it.
    ProgramRun probe = browse({"--dump-dom", "about:blank"});
    if (probe.status != 0)
        GTEST_SKIP() << "chromium cannot start (status " << probe.status << "), so the gallery was not checked: "
                     << probe.err.substr(0, 300);
    if (!realPluginBuilt("wipe_flap"))
        GTEST_SKIP() << "the plug-ins are not built yet";
    ScratchDir d;
    RunOptions inFolder;
    inFolder.cwd = d.path();
    ProgramRun run = runWipes({"--quiet", "demo", "--length", "4", "--plugins", WIPES_REAL_PLUGINS}, inFolder);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = readFile(d / "demo/index.html");
    size_t previews = 0;
    for (const KnownOption& k : knownOptions) {
        if (!realPluginBuilt(k.plugin))
            continue;
        // A plug-in without an option still has one preview, named after the plug-in alone.
        const size_t choices = k.lines.empty() ? 1 : k.lines.size();
        for (size_t i = 0; i < choices; i++) {
            std::string file = std::string(k.plugin);
            if (!k.lines.empty()) {
                std::string name = k.lines[i].substr(3);
                for (char& c : name)
                    c = c == ' ' ? '-' : c;
                file += "_" + name;
            }
            EXPECT_NE(page.find("<img src=\"previews/" + file + ".webp\""), std::string::npos) << file;
            previews++;
        }
        EXPECT_NE(page.find("<b>" + std::string(k.plugin) + "</b>"), std::string::npos) << k.plugin;
    }
    EXPECT_NE(page.find("<img class=\"sheet\" src=\"sheet.png\""), std::string::npos);

    // A copy of the page that writes what the browser loaded of each picture into the page.
    const std::string check = "<script>window.addEventListener('load', function () {"
                              "var ok = 0; for (var i = 0; i < document.images.length; i++) {"
                              "var m = document.images[i]; m.setAttribute('data-size', m.naturalWidth + 'x' + m.naturalHeight);"
                              "if (m.naturalWidth > 0) ok++; }"
                              "document.title = 'loaded ' + ok + ' of ' + document.images.length; });</script>";
    // The load event comes after each picture has either loaded or failed, so a natural width of 0
    // then means a failure. The title carries the total out in a form the dumped page can be
    // searched for.
    std::string checked = page;
    // If the page had no closing body tag, find would give npos and insert would throw, failing
    // the test.
    checked.insert(checked.find("</body>"), check);
    // The copy lies beside index.html, so the relative paths of the previews and the sheet lead to
    // the same files.
    writeFile(d / "demo/check.html", checked);
    ProgramRun dom = browse({"--dump-dom", "file://" + d / "demo/check.html"});
    ASSERT_EQ(dom.status, 0) << dom.err;
    // One more than the previews, for the sheet.
    const std::string all = std::to_string(previews + 1);
    EXPECT_NE(dom.out.find("<title>loaded " + all + " of " + all + "</title>"), std::string::npos) << dom.out.substr(0, 400);
    // Counts pictures by the size the script noted. The clips' 720 x 576 at a third is 240 x 192;
    // the sheet has a size of its own and is not counted.
    size_t sized = 0;
    for (size_t at = dom.out.find("data-size=\"240x192\""); at != std::string::npos;
         at = dom.out.find("data-size=\"240x192\"", at + 1))
        sized++;
    EXPECT_EQ(sized, previews) << "every preview is 240 x 192";

    // Taken of the page itself and not of the marked copy. The window size sets the size of the
    // picture, which is checked below.
    ProgramRun shot = browse({"--screenshot=" + d / "demo/screenshot.png", "--window-size=1280,1400",
                              "file://" + d / "demo/index.html"});
    ASSERT_EQ(shot.status, 0) << shot.err;
    Png png = readPng(d / "demo/screenshot.png");
    EXPECT_EQ(png.width, 1280);
    EXPECT_EQ(png.height, 1400);
}

// Exit status 2 means the command line could not be understood, as against 1 for a command that
// ran and failed.
TEST(CommandLineTest, HelpAndRefusals)
{
    ProgramRun help = runWipes({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: wipes"), std::string::npos);
    ProgramRun none = runWipes({});
    EXPECT_EQ(none.status, 2) << "a bare wipes is a command line without a command";
    // The same text as --help, but on the error stream, since here it is a refusal and not an
    // answer.
    EXPECT_EQ(none.err, help.out);
    ProgramRun version = runWipes({"--version", "--plugins", WIPES_REAL_PLUGINS});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.compare(0, 6, "wipes "), 0) << version.out;
    // WIPES_REAL_PLUGINS has to be a string literal, as it is joined to its neighbours when
    // compiled.
    EXPECT_NE(version.out.find("\nplug-in folder " WIPES_REAL_PLUGINS "\n"), std::string::npos) << version.out;

    // The test makes none of the files these commands name, so each refusal has to come from the
    // arguments alone, before anything is opened.
    struct Case {
        std::vector<std::string> args;
        // A part of the error text, which may have more around it.
        const char* message;
    } cases[] = {
        {{"list", "--crop", "1,1,1,1"}, "wipes list takes no option --crop"},
        {{"render", "x", "--length"}, "--length needs a value"},
        {{"render", "x", "a", "b", "-o", "o", "--crop", "1,2,3"}, "--crop takes X,Y,W,H, not '1,2,3'"},
        {{"render", "x", "a", "b", "-o", "o", "--fields", "top"}, "--fields takes progressive, tff or bff"},
        {{"render", "x", "a", "-o", "o"}, "wipes render takes PLUGIN A B"},
        {{"sheet", "x", "--a", "a", "-o", "s.png"}, "takes both --a and --b, or neither"},
        {{"--quiet=yes", "list"}, "--quiet takes no value"},
        {{"render", "x", "a", "b", "-o", "o", "-q"}, "unknown option -q"},
        {{"-o", "", "render", "x", "a", "b"}, "-o needs a value, not an empty one"},
        {{"sheet", "x", "-o", "s.jpg"}, "wipes sheet writes PNG: name the sheet SHEET.png, not s.jpg"},
        {{"sheet", "x", "-o", "s.mkv"}, "wipes sheet writes PNG"},
    };
    for (const Case& c : cases) {
        ProgramRun run = runWipes(c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("(wipes --help shows how to call it)\n"), std::string::npos) << run.err;
    }
}

}  // namespace
