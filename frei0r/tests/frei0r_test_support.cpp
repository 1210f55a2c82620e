// frei0r_test_support.cpp -- clips, files, processes and commands for the frei0r tests.
#include "frei0r_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frei0r_convert.h"
#include "yuv8Alloc.h"

RgbaClip testClip(int w, int h, int frames, int seed)
{
    // Each frame starts as w * h * 4 zero bytes, and the loops below then write all of them.
    RgbaClip clip(frames, RgbaFrame(static_cast<size_t>(w) * h * 4));
    for (int f = 0; f < frames; f++)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint8_t* p = &clip[f][(static_cast<size_t>(y) * w + x) * 4];
                // Adding w keeps the dividend from going negative while f is at most w, so the
                // block re-enters at the left edge. With w = 64, h = 48 and f = 10 it covers
                // columns 10 .. 25 and rows 13 .. 23.
                bool block = (x - f + w) % w < w / 4 && y > h / 4 && y < h / 2;
                // The seed shifts the gradients and % 256 wraps them into a byte: for seed 2,
                // green at y = 24 of 48 is 100 + 180 = 280, stored as 24.
                p[0] = static_cast<uint8_t>(block ? 240 : (x * 200 / w + seed * 40) % 256);
                p[1] = static_cast<uint8_t>(block ? 230 : (y * 200 / h + seed * 90) % 256);
                // f * 3 changes the background too, so frames differ outside the block as well.
                p[2] = static_cast<uint8_t>(block ? 20 : ((x + y) * 100 / (w + h) + seed * 70 + f * 3) % 256);
                p[3] = 255;
            }
    return clip;
}

namespace {

void writeAll(FILE* f, const void* data, size_t size, const std::string& what)
{
    if (fwrite(data, 1, size, f) != size)
        throw std::runtime_error("cannot write " + what);
}

std::string sizeText(int w, int h)
{
    return std::to_string(w) + "x" + std::to_string(h);
}

}  // namespace

void writeRgbaMov(const std::string& path, const RgbaClip& clip, int w, int h)
{
    // Raw video has no header, so the pixel format, size and rate must stand before -i to describe
    // the input. The path goes between single quotes and must not contain one.
    std::string cmd = "ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgba -s " + sizeText(w, h) +
                      " -r 25 -i - -c:v png -pix_fmt rgba '" + path + "'";
    FILE* f = popen(cmd.c_str(), "w");
    if (!f)
        throw std::runtime_error("cannot start ffmpeg");
    for (const RgbaFrame& frame : clip)
        writeAll(f, frame.data(), frame.size(), path);
    // pclose waits for ffmpeg to end; only then is the file complete and the exit status known.
    if (pclose(f) != 0)
        throw std::runtime_error("ffmpeg could not write " + path);
}

void writeY4m(const std::string& path, const RgbaClip& clip, int w, int h)
{
    std::ofstream out(path, std::ios::binary);
    out << "YUV4MPEG2 W" << w << " H" << h << " F25:1 Ip A1:1 C422\n";
    // planes holds one frame as Y4M lays it out: w * h luma bytes, then U and V of w * h / 2 each.
    // For 64 x 48 that is 3072 + 1536 + 1536 = 6144 bytes.
    std::vector<uint8_t> pic(yuv8BlockSize(w * h)), planes(static_cast<size_t>(w) * h * 2);
    for (const RgbaFrame& frame : clip) {
        convertRgbaToYuv8(frame.data(), w, h, convertMatrixFor(w), pic.data());
        uint8_t* u = planes.data() + w * h;
        uint8_t* v = u + w * h / 2;
        std::copy(pic.begin(), pic.begin() + w * h, planes.begin());
        // In 4:2:2 two neighbouring pixels share one U and one V, hence the step of 2; w must be
        // even, or a pair would straddle two rows.
        for (int p = 0; p < w * h; p += 2) {
            int c = yuv8ChromaOffset(w * h, p);
            u[p / 2] = pic[c];
            v[p / 2] = pic[c + yuv8ChromaVOffset];
        }
        out << "FRAME\n";
        out.write(reinterpret_cast<const char*>(planes.data()), static_cast<std::streamsize>(planes.size()));
    }
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

RgbaClip readRgba(const std::string& path, int w, int h)
{
    std::string cmd = "ffmpeg -loglevel error -i '" + path + "' -f rawvideo -pix_fmt rgba -";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        throw std::runtime_error("cannot start ffmpeg");
    RgbaClip clip;
    RgbaFrame frame(static_cast<size_t>(w) * h * 4);
    // A partial last frame ends the loop and is dropped. An ffmpeg failure shows only as a short
    // or empty clip, so callers check the number of frames.
    while (fread(frame.data(), 1, frame.size(), f) == frame.size())
        clip.push_back(frame);
    pclose(f);
    return clip;
}

// The size in the file's header is not parsed: width and height must be those the file was written
// with, or the frames are cut at the wrong places.
RgbaClip readY4mAsRgba(const std::string& path, int w, int h)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (line.rfind("YUV4MPEG2 ", 0) != 0)
        throw std::runtime_error(path + " is not Y4M");
    std::vector<uint8_t> planes(static_cast<size_t>(w) * h * 2), pic(yuv8BlockSize(w * h));
    const std::vector<uint8_t> opaque(static_cast<size_t>(w) * h, 255);  // one alpha byte per pixel
    RgbaClip clip;
    while (std::getline(in, line) && line.rfind("FRAME", 0) == 0) {
        if (!in.read(reinterpret_cast<char*>(planes.data()), static_cast<std::streamsize>(planes.size())))
            break;
        const uint8_t* u = planes.data() + w * h;
        const uint8_t* v = u + w * h / 2;
        std::copy(planes.begin(), planes.begin() + w * h, pic.begin());
        // The reverse of writeY4m's loop: the planar chroma goes back to the offsets the module's
        // conversion reads.
        for (int p = 0; p < w * h; p += 2) {
            int c = yuv8ChromaOffset(w * h, p);
            pic[c] = u[p / 2];
            pic[c + yuv8ChromaVOffset] = v[p / 2];
        }
        RgbaFrame frame(opaque.size() * 4);
        convertYuv8ToRgba(pic.data(), w, h, convertMatrixFor(w), opaque.data(), frame.data());
        clip.push_back(frame);
    }
    return clip;
}

namespace {

std::string tempFolder()
{
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return base && *base ? base : "/tmp";
}

}  // namespace

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a to that contains from cannot loop: "." to
    // ".." in "a.b" gives "a..b". An empty from leaves the text unchanged.
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

int runCommand(const std::string& command, std::string* err)
{
    std::string pattern = tempFolder() + "/frei0r-test-err-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkstemp writes the name into the buffer itself, which must therefore be writable and end in
    // a NUL.
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0)
        throw std::runtime_error("cannot make a temporary file");
    close(fd);
    // The redirection is appended to the command's text, so in a list of commands it would apply
    // to the last one only.
    int status = system((command + " 2>'" + name.data() + "'").c_str());
    if (err) {
        std::ifstream in(name.data());
        std::stringstream text;
        text << in.rdbuf();
        *err = text.str();
    }
    unlink(name.data());
    // A death by signal becomes 128 plus its number, as shells report it: signal 11 gives 139,
    // never mistaken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ScratchDir::ScratchDir()
{
    std::string pattern = tempFolder() + "/frei0r-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("cannot make a scratch folder");
    path = buf.data();
}

ScratchDir::~ScratchDir()
{
    // A destructor should not throw, so a failed removal is only reported.
    if (system(("rm -rf '" + path + "'").c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", path.c_str());
}

std::vector<pid_t> childProcesses()
{
    std::vector<pid_t> children;
    DIR* d = opendir("/proc");
    if (!d)
        return children;
    const pid_t self = getpid();
    while (dirent* e = readdir(d)) {
        pid_t pid = static_cast<pid_t>(atoi(e->d_name));
        // atoi gives 0 for the entries of /proc that are not processes, such as "meminfo".
        if (pid <= 0)
            continue;
        // Read with read(2): a process that ends between the open and the read fails the read
        // (ESRCH), which a stream buffer would throw as an exception.
        const std::string path = "/proc/" + std::string(e->d_name) + "/stat";
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        const std::string text(buffer, static_cast<size_t>(n));
        // The name field stands in parentheses and may itself hold spaces or ')', so the fields
        // are counted from the last one: in "7 (a) b) S 5" the state is S and the parent 5.
        size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == self)
            children.push_back(pid);
    }
    closedir(d);
    return children;
}

bool processExists(pid_t pid)
{
    // Signal 0 delivers nothing and only checks that the process is there.
    return kill(pid, 0) == 0;
}

int largestDifference(const RgbaFrame& a, const RgbaFrame& b, bool withAlpha)
{
    // 256 is more than two bytes can differ, so a size mismatch cannot pass for a match.
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    // Every fourth byte, i % 4 == 3, is alpha. The subtraction is done in int, so 10 - 250 gives
    // 240 rather than wrapping.
    for (size_t i = 0; i < a.size(); i++)
        if (withAlpha || i % 4 != 3)
            worst = std::max(worst, abs(a[i] - b[i]));
    return worst;
}
