// program_input_test.cpp -- bad input: every case gives one line naming the file and the
// problem and a non-zero exit, leaves the inputs as they were and writes no output, not even
// a temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "program_support.h"

namespace {

// Size of the frames that frameBytes makes. In 4:2:2 one frame takes 32 x 16 x 2 = 1024 bytes, the
// figure the truncated frame case expects. goodHeader and many messages in the table repeat these
// numbers as text, so a change here must be made there too.
const int32_t W = 32, H = 16;

// One row of the table below. The test body runs prepare on a folder of good clips, turns args
// into real paths, runs the program with options and compares status and message with what came
// back.
struct BadCase {
    const char* label;
    // Prepares the scratch folder (a.y4m and b.y4m hold good 6-frame clips beforehand).
    std::function<void(const ScratchDir&)> prepare;
    // The command line; A, B, OUT and DIR stand for the files of the scratch folder,
    // GOOD and TESTS for the good test plug-in and the test plug-in folder.
    std::vector<std::string> args;
    // In the table 1 stands for a bad file, plug-in or output, 2 for a mistake on the command line
    // and 3 for a plug-in that crashes.
    int status;
    std::vector<std::string> message;  // parts the one line holds, in order
    // The default lets a row end after its message; only rows that need lower privileges or
    // another search path for ffmpeg fill it in.
    RunOptions options = {};
};

// Gives the picture bytes without the FRAME line, so that a case can put a malformed one such as
// FRAMX in front of them.
std::string frameBytes(int32_t seed, int32_t index)
{
    TestFrame f = testFrame(W, H, seed, index);
    return std::string(f.bytes.begin(), f.bytes.end());
}

// The newline is what completes the header. The truncated header case therefore writes its text by
// hand instead of calling this.
std::string header(const std::string& params)
{
    return "YUV4MPEG2 " + params + "\n";
}

// Must agree with W and H, since clipBytes puts frames of that size behind it.
const std::string goodHeader = header("W32 H16 F25:1 Ip A1:1 C422");

// Replaces the good clip A and leaves B good, so that the one error reported has to come from A.
void writeA(const ScratchDir& d, const std::string& bytes)
{
    writeFile(d / "a.y4m", bytes);
}

// The frames are W x H whatever head says, so a header with another size is followed by data that
// does not fit it; such cases expect the header to be refused. With frames 0 the result is the
// header alone; goodHeader with 6 frames is followed by 6 x (6 + 1024) = 6180 bytes.
std::string clipBytes(const std::string& head, int32_t seed, int32_t frames)
{
    std::string s = head;
    for (int32_t i = 0; i < frames; i++)
        s += "FRAME\n" + frameBytes(seed, i);
    return s;
}

// A copy of wipe_flap whose embedded effect object (found by its bytes, those of the built
// object) does not start with the a.out magic.
void damageEffectObject(const ScratchDir& d)
{
    // Works on a copy in memory that goes to the scratch folder; the built plug-in is only read.
    std::string plugin = readFile(realPlugin("wipe_flap"));
    const std::string object = readFile(std::string(WIPES_REAL_PLUGINS) + "/../objects/wipe_flap.aout");
    // Searching for an empty string succeeds at position 0, which would damage the start of the
    // library instead of the object, so an unread object counts as not found.
    const size_t at = object.empty() ? std::string::npos : plugin.find(object);
    // A failed ASSERT returns from this function only; the test body still goes on to run the
    // program.
    ASSERT_NE(at, std::string::npos) << "wipe_flap is not built, or does not carry its object";
    // Flipping all eight bits is sure to change the byte, whatever it was, and keeps the file's
    // length and every offset in it.
    plugin[at] = static_cast<char>(plugin[at] ^ 0xFF);
    writeFile(d / "wipe_flap.so", plugin);
}

// Length 5 makes a transition of 6 frames, positions 0 to 5, which the good 6-frame clips just
// cover. It is defined ahead of badCases because that table copies it during static
// initialisation, which follows the order of definition.
const std::vector<std::string> renderGood = {"render", "GOOD", "A", "B", "-o", "OUT", "--length", "5"};

// plugin may be a bare name, passed on as it stands, or start with DIR/ or TESTS/, which
// substitute turns into a path.
std::vector<std::string> renderWith(const std::string& plugin)
{
    return {"render", plugin, "A", "B", "-o", "OUT", "--length", "5"};
}

// Each row brings in one problem. The prepare functions run later, inside the test, but
// runUnprivileged and runWithPath are called while the table is being built.
const BadCase badCases[] = {
    {"missing file", [](const ScratchDir& d) { unlink((d / "a.y4m").c_str()); }, renderGood, 1,
     {"a.y4m: cannot open: No such file or directory"}},
    {"unreadable file", [](const ScratchDir& d) { chmod((d / "a.y4m").c_str(), 0); }, renderGood, 1,
     {"a.y4m: cannot open: Permission denied"}, runUnprivileged()},
    {"empty file", [](const ScratchDir& d) { writeA(d, ""); }, renderGood, 1, {"a.y4m: empty file"}},
    {"no signature", [](const ScratchDir& d) { writeA(d, "RIFF....AVI LIST"); }, renderGood, 1,
     {"a.y4m: not a Y4M stream"}},
    {"truncated header", [](const ScratchDir& d) { writeA(d, "YUV4MPEG2 W32 H1"); }, renderGood, 1,
     {"a.y4m: truncated Y4M header"}},
    {"malformed width", [](const ScratchDir& d) { writeA(d, clipBytes(header("W3x2 H16 F25:1 C422"), 1, 6)); },
     renderGood, 1, {"a.y4m: malformed Y4M header: bad width 'W3x2'"}},
    {"no height", [](const ScratchDir& d) { writeA(d, clipBytes(header("W32 F25:1 C422"), 1, 6)); }, renderGood, 1,
     {"a.y4m: malformed Y4M header: no height"}},
    {"malformed rate", [](const ScratchDir& d) { writeA(d, clipBytes(header("W32 H16 F25 C422"), 1, 6)); },
     renderGood, 1, {"a.y4m: malformed Y4M header: bad frame rate 'F25'"}},
    {"truncated frame",
     [](const ScratchDir& d) {
         // Frames are counted from 0, so cutting 100 bytes off six frames leaves frame 5 with 1024
         // - 100 = 924 bytes.
         std::string s = clipBytes(goodHeader, 1, 6);
         writeA(d, s.substr(0, s.size() - 100));
     },
     renderGood, 1, {"a.y4m: truncated Y4M stream: frame 5 has 924 of its 1024 bytes"}},
    {"frame cut in its header",
     [](const ScratchDir& d) { writeA(d, clipBytes(goodHeader, 1, 2) + "FRA"); }, renderGood, 1,
     {"a.y4m: truncated Y4M stream: frame 2 ends in its header"}},
    {"frame header line too long",
     [](const ScratchDir& d) { writeA(d, clipBytes(goodHeader, 1, 2) + "FRAME X" + std::string(5000, 'x') + "\n"); },
     renderGood, 1, {"a.y4m: malformed Y4M stream: the header line of frame 2 is longer than 4096 bytes"}},
    {"malformed frame header",
     [](const ScratchDir& d) { writeA(d, clipBytes(goodHeader, 1, 2) + "FRAMX\n" + frameBytes(1, 2)); }, renderGood,
     1, {"a.y4m: malformed Y4M stream: frame 2 does not start with FRAME"}},
    {"sizes differ",
     [](const ScratchDir& d) { writeFile(d / "b.y4m", clipBytes(header("W32 H18 F25:1 C422"), 2, 6)); }, renderGood,
     1, {"b.y4m: frames of 32x18 do not match the 32x16 of", "a.y4m; both clips need one size"}},
    {"rates differ",
     [](const ScratchDir& d) { writeFile(d / "b.y4m", clipBytes(header("W32 H16 F30000:1001 C422"), 2, 6)); },
     renderGood, 1, {"b.y4m: has 30000:1001 frames per second,", "a.y4m has 25:1", "both clips need one rate"}},
    {"clip shorter than the transition", [](const ScratchDir& d) { writeA(d, clipBytes(goodHeader, 1, 3)); },
     renderGood, 1, {"a.y4m: has 3 frames, the transition needs 6 (give --hold"}},
    {"clip shorter than the fields need", [](const ScratchDir& d) { writeA(d, clipBytes(goodHeader, 1, 3)); },
     {"render", "GOOD", "A", "B", "-o", "OUT", "--length", "9", "--fields", "bff"}, 1,
     {"a.y4m: has 3 frames, the transition needs 5 (give --hold"}},
    {"clip without frames", [](const ScratchDir& d) { writeA(d, goodHeader); },
     {"render", "GOOD", "A", "B", "-o", "OUT", "--hold"}, 1, {"a.y4m: has no frames"}},
    {"too large for 16-bit fields", [](const ScratchDir& d) { writeA(d, header("W40000 H16 F25:1 C422")); },
     renderGood, 1, {"a.y4m: frames of 40000x16 are too large: a field record holds at most 32767 pixels a side"}},
    {"odd width", [](const ScratchDir& d) { writeA(d, header("W33 H16 F25:1 C422")); }, renderGood, 1,
     {"a.y4m: frames of 33x16 have an odd width"}},
    {"odd height for fields", [](const ScratchDir& d) {
         // Both clips get the odd height, so that their sizes agree and the height is what is left
         // to complain about. Neither has frames: the height is expected to be reported ahead of
         // that.
         writeA(d, clipBytes(header("W32 H15 F25:1 C422"), 1, 0));
         writeFile(d / "b.y4m", clipBytes(header("W32 H15 F25:1 C422"), 2, 0));
     },
     {"render", "GOOD", "A", "B", "-o", "OUT", "--fields", "tff"}, 1, {"a.y4m: frames of 32x15 have an odd height"}},
    {"crop outside the picture", [](const ScratchDir&) {}, {"render", "GOOD", "A", "B", "-o", "OUT", "--crop", "20,0,16,8"},
     1, {"a.y4m: the crop rectangle 20,0,16,8 does not lie inside its 32x16 frames"}},
    {"missing plug-in", [](const ScratchDir&) {}, renderWith("wipe_nothing"), 1,
     {"wipe_nothing: no such plug-in in"}},
    {"misspelt plug-in", [](const ScratchDir&) {}, renderWith("diamnd"), 1,
     {"diamnd: no such plug-in in", "; did you mean wipe_diamond?"}},
    {"plug-in file missing", [](const ScratchDir&) {}, renderWith("DIR/gone.so"), 1,
     {"gone.so: no such plug-in: No such file or directory"}},
    {"plug-in not loadable", [](const ScratchDir& d) { writeFile(d / "fake.so", "not a library"); },
     renderWith("DIR/fake.so"), 1, {"fake.so: cannot be loaded as a plug-in:"}},
    {"plug-in without OperatorAction", [](const ScratchDir&) {}, renderWith("TESTS/test_one_export.so"), 1,
     {"test_one_export.so: does not export OperatorAction"}},
    {"GetOperatorInfo null", [](const ScratchDir&) {}, renderWith("TESTS/test_null_info.so"), 1,
     {"test_null_info.so: GetOperatorInfo returned null"}},
    {"plug-in with a damaged effect object", damageEffectObject, renderWith("DIR/wipe_flap.so"), 1,
     {"wipe_flap.so: GetOperatorInfo returned null: its embedded effect object is damaged: it does not start with "
      "the a.out magic number"}},
    {"render answers -1", [](const ScratchDir&) {}, renderWith("TESTS/test_fails_at_3.so"), 1,
     {"test_fails_at_3.so: the render at position 3 failed (the plug-in answered -1)"}},
    {"record kept", [](const ScratchDir&) {}, renderWith("TESTS/test_keeps_record.so"), 1,
     {"test_keeps_record.so: the render at position 0: the record of field 1 at position 0 was never given back"}},
    {"plug-in crashes", [](const ScratchDir&) {}, renderWith("TESTS/test_crash.so"), 3,
     {"test_crash.so: the render at position 0: crashed (segmentation fault)"}},
    {"output names an input", [](const ScratchDir&) {}, {"render", "GOOD", "A", "B", "-o", "B", "--length", "5"}, 1,
     {"b.y4m: is one of the inputs; refusing to overwrite it"}},
    {"output names the plug-in", [](const ScratchDir& d) { writeFile(d / "copy.so", readFile(testPlugin("good"))); },
     {"render", "DIR/copy.so", "A", "B", "-o", "DIR/copy.so", "--length", "5"}, 1,
     {"copy.so: is one of the inputs"}},
    {"output an image sequence", [](const ScratchDir&) {}, {"render", "GOOD", "A", "B", "-o", "DIR/f%03d.png", "--length", "5"}, 1,
     {"f%03d.png: image sequences are not written"}},
    {"output a still image", [](const ScratchDir&) {}, {"render", "GOOD", "A", "B", "-o", "DIR/out.png", "--length", "5"}, 1,
     {"out.png: a .png file holds one picture, not a video; write a video file or .y4m"}},
    {"output without extension", [](const ScratchDir&) {}, {"render", "GOOD", "A", "B", "-o", "DIR/out", "--length", "5"}, 1,
     {"out: has no extension to say its format"}},
    {"output folder missing", [](const ScratchDir&) {}, {"render", "GOOD", "A", "B", "-o", "DIR/no/out.y4m", "--length", "5"}, 1,
     {"no/out.y4m: cannot create a temporary file in", "No such file or directory"}},
    {"output is a folder", [](const ScratchDir& d) { mkdir((d / "out.y4m").c_str(), 0777); }, renderGood, 1,
     {"out.y4m: is a folder"}},
    {"not 4:2:2 and no ffmpeg",
     [](const ScratchDir& d) {
         // Only the chroma format departs from a good clip, and the run is set up so that ffmpeg
         // is not found to convert it.
         TestClip c = testClip(W, H, 1, 6);
         c.chroma = "444";
         writeY4m(d / "a.y4m", c);
     },
     renderGood, 1, {"a.y4m: is Y4M with chroma format 444, not 8-bit 4:2:2, and ffmpeg is not installed",
                     "convert it to 8-bit 4:2:2 Y4M first"},
     runWithPath("/nonexistent")},
    {"another container and no ffmpeg", [](const ScratchDir& d) { writeFile(d / "a.mp4", "...."); },
     {"render", "GOOD", "DIR/a.mp4", "B", "-o", "OUT"}, 1,
     {"a.mp4: is not a Y4M file, and ffmpeg is not installed to decode it"}, runWithPath("/nonexistent")},
    {"encoded output and no ffmpeg", [](const ScratchDir&) {}, {"render", "GOOD", "A", "B", "-o", "DIR/out.mp4", "--length", "5"}, 1,
     {"out.mp4: only .y4m is written without ffmpeg"}, runWithPath("/nonexistent")},
    {"codec option without a value", [](const ScratchDir&) {},
     {"render", "GOOD", "A", "B", "-o", "DIR/out.mkv", "--length", "5", "--codec-opt", "crf"}, 2,
     {"--codec-opt takes KEY=VALUE (as ffmpeg's -KEY VALUE), not 'crf'"}},
    {"codec for a Y4M output", [](const ScratchDir&) {}, {"render", "GOOD", "A", "B", "-o", "OUT", "--length", "5", "--codec", "ffv1"},
     2, {"--codec and --codec-opt choose ffmpeg's encoder;", "out.y4m is Y4M, written directly"}},
    {"length zero", [](const ScratchDir&) {}, {"render", "GOOD", "A", "B", "-o", "OUT", "--length", "0"}, 2,
     {"--length must be from 1 to 1000000, not 0"}},
    {"unknown command", [](const ScratchDir&) {}, {"rendr", "GOOD"}, 2, {"unknown command 'rendr'"}},
    {"no output named", [](const ScratchDir&) {}, {"render", "GOOD", "A", "B"}, 2, {"wipes render needs -o OUT"}},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in BadCase's namespace; without it a failure would show the struct as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.label;
}

// A, B, OUT and GOOD are replaced only as whole arguments, DIR/ and TESTS/ only at the start:
// DIR/no/out.y4m becomes no/out.y4m in the scratch folder. Options, numbers and plain plug-in
// names pass through unchanged.
std::string substitute(const std::string& arg, const ScratchDir& d)
{
    if (arg == "A")
        return d / "a.y4m";
    if (arg == "B")
        return d / "b.y4m";
    if (arg == "OUT")
        return d / "out.y4m";
    if (arg == "GOOD")
        return testPlugin("good");
    // compare takes at most the characters there are, so an argument shorter than the prefix, such
    // as -o, just differs.
    if (arg.compare(0, 4, "DIR/") == 0)
        return d / arg.substr(4);
    if (arg.compare(0, 6, "TESTS/") == 0)
        return testPluginDir() + "/" + arg.substr(6);
    return arg;
}

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, OneLineNonZeroExitInputsUnchangedNothingWritten)
{
    const BadCase& c = GetParam();
    ScratchDir d;
    writeFile(d / "a.y4m", clipBytes(goodHeader, 1, 6));
    writeFile(d / "b.y4m", clipBytes(goodHeader, 2, 6));
    c.prepare(d);
    // Taken after prepare, so that the damage it did and the files it added belong to the state
    // that must not change.
    std::vector<std::string> before = d.names();
    // Runs parallel to before: contents[i] belongs to before[i].
    std::vector<std::string> contents;
    for (const std::string& n : before)
        contents.push_back(readFile(d / n));
    std::vector<std::string> args = {"--quiet"};
    for (const std::string& a : c.args)
        args.push_back(substitute(a, d));

    ProgramRun run = runWipes(args, c.options);
    // Undoes the unreadable file case so that a.y4m can be read back below. Where the case removed
    // the file this fails, and the result is ignored on purpose.
    chmod((d / "a.y4m").c_str(), 0644);

    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, "");
    // Has to stop the test: with empty text find gives npos and size() - 1 wraps to the same
    // value, so the one-line check below would pass.
    ASSERT_FALSE(run.err.empty());
    // The first newline being the last character means exactly one line, properly ended.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(run.err.compare(0, 7, "wipes: "), 0) << run.err;
    // Each part is searched from the end of the one before, which enforces their order and leaves
    // the text between them free, such as the folder's path in front of a.y4m.
    size_t at = 0;
    for (const std::string& part : c.message) {
        size_t found = run.err.find(part, at);
        EXPECT_NE(found, std::string::npos) << "'" << part << "' missing from: " << run.err;
        // A missing part leaves the position where it was, so the remaining parts are still
        // checked.
        at = found == std::string::npos ? at : found + part.size();
    }
    EXPECT_EQ(d.names(), before) << "a file was added or removed";
    // out.y4m is left out because the one case that makes it beforehand makes a folder, which has
    // no contents to compare.
    for (size_t i = 0; i < before.size(); i++)
        if (before[i] != "out.y4m") {
            EXPECT_EQ(readFile(d / before[i]), contents[i]) << before[i] << " changed";
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(badCases),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                             // GoogleTest allows only letters, digits and underscores here and
                             // needs unique names, so two labels must not differ in punctuation
                             // alone. For example, "render answers -1" becomes render_answers__1.
                             std::string name;
                             for (const char* p = info.param.label; *p; p++)
                                 name.push_back(isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             return name;
                         });

// An output that exists (and is no input) is replaced only once the new one is complete: a
// failing render leaves the old file as it was.
TEST(BadInputOutput, FailedRenderKeepsTheOldOutput)
{
    ScratchDir d;
    writeFile(d / "a.y4m", clipBytes(goodHeader, 1, 6));
    writeFile(d / "b.y4m", clipBytes(goodHeader, 2, 6));
    writeFile(d / "out.y4m", "the previous output");
    // The failure comes at position 3, not at the first render, and -y permits overwriting, so the
    // old file survives because of how the output is replaced and not because the command was
    // refused.
    ProgramRun run = runWipes({"--quiet", "render", testPlugin("fails_at_3"), d / "a.y4m", d / "b.y4m", "-o", d / "out.y4m",
                        "-y", "--length", "5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(d / "out.y4m"), "the previous output");
    // No temporary file stays behind either.
    EXPECT_EQ(d.names(), (std::vector<std::string>{"a.y4m", "b.y4m", "out.y4m"}));
    // The same command with a working plug-in does replace the file, which shows that the check
    // above was not met by a program that never overwrites.
    ProgramRun good = runWipes({"--quiet", "render", testPlugin("good"), d / "a.y4m", d / "b.y4m", "-o", d / "out.y4m",
                         "-y", "--length", "5"});
    EXPECT_EQ(good.status, 0) << good.err;
    // The transition takes all 6 frames of both clips, so the edit is 6 + 6 - 6 = 6 frames long.
    EXPECT_EQ(readY4m(d / "out.y4m").frames.size(), 6u);
}

// A render stopped by a signal removes its temporary file and stops its ffmpeg child, so that
// nothing is left in the target's folder.
TEST(BadInputOutput, StoppedRenderLeavesNothing)
{
    ScratchDir d;
    // One frame per clip is enough because --hold is given, while the length of 100000 keeps the
    // render busy until the signal comes.
    TestClip one = testClip(720, 576, 1, 1);
    writeY4m(d / "a.y4m", one);
    writeY4m(d / "b.y4m", testClip(720, 576, 2, 1));
    // The first target is written directly, the second through an ffmpeg child that has to be
    // stopped as well.
    for (const char* target : {"out.y4m", "out.mkv"}) {
        SCOPED_TRACE(target);
        // Started by hand instead of with runWipes because the test needs the process id while the
        // program is still running.
        pid_t pid = fork();
        if (pid == 0) {
            execl(WIPES_PROGRAM, WIPES_PROGRAM, "--quiet", "render", testPlugin("good").c_str(), (d / "a.y4m").c_str(),
                  (d / "b.y4m").c_str(), "-o", (d / target).c_str(), "--length", "100000", "--hold", nullptr);
            // Reached only if execl fails. _exit keeps the child from running the test program's
            // exit handlers, and 127 then fails the status check.
            _exit(127);
        }
        // Wait until the temporary file is there (or the program is gone), then stop it.
        for (int i = 0; i < 200 && d.names().size() == 2; i++)
            usleep(10000);
        // The wait gives up after 200 x 10 ms, about 2 seconds, and the signal is sent regardless.
        // If the program has already ended, its id stays reserved until waitpid collects it, so no
        // other process can be hit.
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        // The program must catch the signal, clean up and exit by itself with 128 + 15 = 143;
        // being killed by the signal would make WIFEXITED false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
        // Neither the target nor a temporary file may remain. The next round relies on this too,
        // as its wait takes two names to mean that nothing has been written yet.
        EXPECT_EQ(d.names(), (std::vector<std::string>{"a.y4m", "b.y4m"}));
    }
}

}  // namespace
