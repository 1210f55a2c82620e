// program_support.cpp -- child processes, scratch folders and Y4M files for the program tests.
#include "program_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>

// The child writes through a duplicate of this descriptor and so shares its file offset, which
// stands at the end of the output once the child is done. Seeking back to 0 is what makes the text
// readable.
static std::string supportSlurp(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// A child writing bytes into a pipe, whose read end is returned; -1 when none is needed.
static int supportFeed(const std::string& bytes, pid_t& feeder)
{
    // Stays -1 when no process is made, so runProgram's test for feeder > 0 skips the wait.
    feeder = -1;
    if (bytes.empty())
        return -1;
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    // A pipe holds a limited amount, so a parent writing long input before the program starts
    // reading would block forever. A separate process can block while the program catches up.
    feeder = fork();
    if (feeder == 0) {
        // With its own copy of the read end open, the feeder would never notice that the program
        // has stopped reading, and would hang on a full pipe.
        close(ends[0]);
        signal(SIGPIPE, SIG_DFL);
        // write may take only part of the bytes: if 65536 of 100000 go through, at moves to 65536
        // and the next call offers the other 34464.
        for (size_t at = 0; at < bytes.size();) {
            ssize_t n = write(ends[1], bytes.data() + at, bytes.size() - at);
            if (n <= 0)
                _exit(1);
            at += static_cast<size_t>(n);
        }
        // _exit skips the exit handlers and stream buffers copied from the test process.
        _exit(0);
    }
    // The program sees end of input only when every write end is closed, so this copy must go
    // before runProgram forks and the program inherits it.
    close(ends[1]);
    return ends[0];
}

ProgramRun runProgram(const std::vector<std::string>& argv, const RunOptions& options)
{
    ProgramRun run;
    // Files, unlike pipes, take output of any length without a reader, so the parent can simply
    // wait and read both afterwards.
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    fflush(stdout);
    pid_t feeder;
    const int fed = supportFeed(options.input, feeder);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        // Piped input wins over inputFile, and that over /dev/null. The file is opened before the
        // chdir below, so a relative name counts from the tests' folder, not from cwd.
        int in = fed >= 0 ? fed : open(options.inputFile.empty() ? "/dev/null" : options.inputFile.c_str(), O_RDONLY);
        dup2(in, 0);
        // The limit survives the exec and also covers the program's output and error text, since
        // both go to regular files.
        if (options.fileSizeLimit > 0) {
            struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(120);
        // Set before execvp, which therefore looks the program itself up in this PATH too.
        if (!options.path.empty())
            setenv("PATH", options.path.c_str(), 1);
        // putenv keeps the pointer instead of copying, which holds because options outlives the
        // exec. Coming after setenv, a PATH setting in this list wins over options.path.
        for (const std::string& setting : options.environment)
            putenv(const_cast<char*>(setting.c_str()));
        // Root reads every file; without the two capabilities that let it, file modes hold
        // for it too (dropped from the bounding set, they are gone after the exec).
        // Where the bounding set cannot be changed, the run is made as nobody instead.
        if (options.unprivileged && geteuid() == 0) {
            if (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0) {
                struct passwd* nobody = getpwnam("nobody");
                // The group goes first: once the user is changed, the process no longer has the
                // right to change its group.
                if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                    _exit(121);
            }
        }
        // execvp wants pointers ended by a null one. They point into argv's strings, and argv must
        // hold at least the program's name.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when the exec fails. A test sees 127 as the run's status, just as it sees
        // 120 for a failed chdir and 121 for rights that could not be dropped.
        _exit(127);
    }
    // While the parent held this read end, a feeder with input left over would not be stopped by
    // the program's exit, and the waitpid below would never return.
    if (fed >= 0)
        close(fed);
    int status = 0;
    struct rusage usage = {};
    // wait4 gives the usage of this run, where getrusage for children would mix in the earlier
    // ones.
    wait4(pid, &status, 0, &usage);
    run.peakKilobytes = usage.ru_maxrss;
    if (feeder > 0)
        waitpid(feeder, nullptr, 0);
    // An exit with 2 gives 2; a death by signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = supportSlurp(fileno(out));
    run.err = supportSlurp(fileno(err));
    fclose(out);
    fclose(err);
    return run;
}

RunOptions runUnprivileged()
{
    RunOptions o;
    o.unprivileged = true;
    return o;
}

RunOptions runWithPath(const std::string& path)
{
    RunOptions o;
    o.path = path;
    return o;
}

ProgramRun runWipes(const std::vector<std::string>& args, const RunOptions& options)
{
    std::vector<std::string> argv = {WIPES_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, options);
}

ScratchDir::ScratchDir()
{
    // mkdtemp replaces the X's in place, so the name has to be a writable array.
    char name[] = "/tmp/wipes-test-XXXXXX";
    path_ = mkdtemp(name);
}

// Called by nftw for each entry; remove handles files and empty folders alike, and a nonzero
// result ends the walk.
static int supportRemove(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

ScratchDir::~ScratchDir()
{
    // FTW_DEPTH visits contents before their folder, which must be empty to be removed. FTW_PHYS
    // keeps the walk from following symbolic links out of the scratch folder.
    nftw(path_.c_str(), supportRemove, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> ScratchDir::names() const
{
    return folderNames(path_);
}

std::vector<std::string> folderNames(const std::string& path)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives the same empty list as an empty one.
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

TestFrame testFrame(int32_t width, int32_t height, int32_t seed, int32_t index)
{
    TestFrame f;
    f.width = width;
    f.height = height;
    f.bytes.resize(static_cast<size_t>(width * height * 2));
    for (int32_t r = 0; r < height; r++) {
        // Luma stays within 16 to 235 and chroma within 16 to 240 for arguments that are not
        // negative. With seed 1, index 1, x 10 and r 2 the sum is 226, which leaves 6 and gives
        // 22; x 11 gives 29.
        for (int32_t x = 0; x < width; x++)
            f.y(x, r) = static_cast<uint8_t>(16 + (x * 7 + r * 13 + index * 29 + seed * 101) % 220);
        for (int32_t k = 0; k < width / 2; k++) {
            f.u(k, r) = static_cast<uint8_t>(16 + (k * 11 + r * 5 + index * 17 + seed * 67) % 225);
            f.v(k, r) = static_cast<uint8_t>(16 + (k * 3 + r * 19 + index * 23 + seed * 43) % 225);
        }
    }
    return f;
}

TestFrame testSolid(int32_t width, int32_t height, uint8_t y, uint8_t u, uint8_t v)
{
    TestFrame f;
    f.width = width;
    f.height = height;
    // Each resize fills only the bytes it adds, so the planes follow one another: at 4 x 2, 8
    // bytes of y, then 4 of u, then 4 of v.
    f.bytes.assign(static_cast<size_t>(width * height), y);
    f.bytes.resize(static_cast<size_t>(width * height * 3 / 2), u);
    f.bytes.resize(static_cast<size_t>(width * height * 2), v);
    return f;
}

TestClip testClip(int32_t width, int32_t height, int32_t seed, int32_t frames)
{
    TestClip c;
    c.width = width;
    c.height = height;
    for (int32_t i = 0; i < frames; i++)
        c.frames.push_back(testFrame(width, height, seed, i));
    return c;
}

void writeY4m(const std::string& path, const TestClip& clip)
{
    std::ostringstream s;
    // Rate, interlacing and chroma are written as the clip states them; the frame bytes are never
    // converted to match.
    s << "YUV4MPEG2 W" << clip.width << " H" << clip.height << " F" << clip.rate << " I" << clip.interlace
      << " A1:1 C" << clip.chroma << "\n";
    for (const TestFrame& f : clip.frames) {
        s << "FRAME\n";
        s.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    }
    writeFile(path, s.str());
}

TestClip readY4m(const std::string& path)
{
    TestClip clip;
    std::string data = readFile(path);
    size_t eol = data.find('\n');
    EXPECT_EQ(data.compare(0, 10, "YUV4MPEG2 "), 0) << path;
    if (eol == std::string::npos)
        return clip;
    std::istringstream header(data.substr(10, eol - 10));
    std::string token;
    // Stands for a header without a C token, so such a file fails the 4:2:2 check below instead of
    // passing unnoticed.
    clip.chroma = "420jpeg";
    while (header >> token) {
        if (token[0] == 'W')
            clip.width = std::stoi(token.substr(1));
        else if (token[0] == 'H')
            clip.height = std::stoi(token.substr(1));
        else if (token[0] == 'F')
            clip.rate = token.substr(1);
        else if (token[0] == 'I')
            clip.interlace = token[1];
        else if (token[0] == 'C')
            clip.chroma = token.substr(1);
    }
    EXPECT_EQ(clip.chroma, "422") << path;
    const size_t size = static_cast<size_t>(clip.width * clip.height * 2);
    size_t at = eol + 1;
    while (at < data.size()) {
        EXPECT_EQ(data.compare(at, 6, "FRAME\n"), 0) << path << " frame " << clip.frames.size();
        at += 6;
        // The size is checked before the copy, so a short last frame is reported and dropped while
        // the whole ones before it are still returned.
        if (at + size > data.size()) {
            ADD_FAILURE() << path << ": truncated frame " << clip.frames.size();
            break;
        }
        TestFrame f;
        f.width = clip.width;
        f.height = clip.height;
        f.bytes.assign(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + size));
        clip.frames.push_back(std::move(f));
        at += size;
    }
    return clip;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TestFrame testField(const TestFrame& frame, int32_t first)
{
    TestFrame field;
    field.width = frame.width;
    field.height = frame.height / 2;
    field.bytes.resize(static_cast<size_t>(field.width * field.height * 2));
    // The sample accessors are not const, hence the cast; src is only read.
    TestFrame& src = const_cast<TestFrame&>(frame);
    // With height 6 and first 1, rows 1, 3 and 5 become rows 0, 1 and 2. Chroma uses the same
    // rows, since 4:2:2 keeps full height.
    for (int32_t r = 0; r < field.height; r++) {
        for (int32_t x = 0; x < field.width; x++)
            field.y(x, r) = src.y(x, first + 2 * r);
        for (int32_t k = 0; k < field.width / 2; k++) {
            field.u(k, r) = src.u(k, first + 2 * r);
            field.v(k, r) = src.v(k, first + 2 * r);
        }
    }
    return field;
}

// Touches only every second row, so calls with first 0 and 1 together fill a frame. The frame must
// already have its size and the field's width.
void testWeave(TestFrame& frame, const TestFrame& field, int32_t first)
{
    TestFrame& src = const_cast<TestFrame&>(field);
    for (int32_t r = 0; r < field.height; r++) {
        for (int32_t x = 0; x < field.width; x++)
            frame.y(x, first + 2 * r) = src.y(x, r);
        for (int32_t k = 0; k < field.width / 2; k++) {
            frame.u(k, first + 2 * r) = src.u(k, r);
            frame.v(k, first + 2 * r) = src.v(k, r);
        }
    }
}

std::string realPlugin(const std::string& name)
{
    return std::string(WIPES_REAL_PLUGINS) + "/" + name + ".so";
}

bool realPluginBuilt(const std::string& name)
{
    return access(realPlugin(name).c_str(), R_OK) == 0;
}

std::vector<std::string> realPluginNames()
{
    std::vector<std::string> names;
    std::istringstream list(WIPES_PLUGIN_NAMES);
    std::string name;
    while (std::getline(list, name, ','))
        names.push_back(name);
    return names;
}

std::string testPlugin(const std::string& fault)
{
    return testPluginDir() + "/test_" + fault + ".so";
}

std::string testPluginDir()
{
    return WIPES_TEST_PLUGINS;
}

bool haveFfmpeg()
{
    // Without ffmpeg on the PATH the exec fails and the status is 127, so this is false.
    return runProgram({"ffmpeg", "-version"}).status == 0;
}

ProgramRun runFfmpeg(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

std::vector<float> decodeSound(const std::string& path, const std::string& raw)
{
    // pan takes channel 0 alone instead of mixing the channels, and f32le is bare samples without
    // a header, so the file's bytes can be copied straight into floats.
    ProgramRun run = runFfmpeg({"-i", path, "-map", "0:a", "-af", "pan=mono|c0=c0", "-ar", "48000", "-f", "f32le", raw});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bytes = readFile(raw);
    // Rounds down, so trailing bytes short of a whole sample are ignored; an unreadable file gives
    // no samples.
    std::vector<float> s(bytes.size() / sizeof(float));
    if (!s.empty())
        memcpy(s.data(), bytes.data(), s.size() * sizeof(float));
    return s;
}
