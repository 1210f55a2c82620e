// y4m.cpp -- reading and writing YUV4MPEG2 streams of 8-bit 4:2:2 frames.
//
// A stream is one header line "YUV4MPEG2 <params>\n", then per frame a line "FRAME[ <params>]\n"
// and the frame's planes. The program keeps the parameters it needs (size, rate, aspect,
// interlacing, chroma) and ignores the others, as the format asks of readers.
#include "media/y4m.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "wipes_error.h"

static const char y4mSignature[] = "YUV4MPEG2";
static const char y4mFrameTag[] = "FRAME";
// Header and frame lines longer than this are taken as damage, not as parameters.
static const size_t y4mLineLimit = 4096;
static const std::string y4mRangeTag = "XCOLORRANGE=";

// A decimal number of at most nine digits (no sign, nothing after it); false otherwise.
static bool y4mNumber(const std::string& text, int32_t& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// "n:d" with both parts numbers.
static bool y4mRatio(const std::string& text, int32_t& num, int32_t& den)
{
    size_t colon = text.find(':');
    return colon != std::string::npos && y4mNumber(text.substr(0, colon), num) &&
           y4mNumber(text.substr(colon + 1), den);
}

ClipFormat y4mParseHeader(const std::string& params, const std::string& name)
{
    ClipFormat f;
    bool haveWidth = false, haveHeight = false;
    size_t at = 0;
    while (at < params.size()) {
        if (params[at] == ' ') {
            at++;
            continue;
        }
        size_t end = params.find(' ', at);
        if (end == std::string::npos)
            end = params.size();
        const std::string token = params.substr(at, end - at);
        const std::string value = token.substr(1);
        auto bad = [&](const char* what) {
            return WipesError(name, std::string("malformed Y4M header: bad ") + what + " '" + token + "'");
        };
        switch (token[0]) {
        case 'W':
            if (!y4mNumber(value, f.width) || f.width == 0)
                throw bad("width");
            haveWidth = true;
            break;
        case 'H':
            if (!y4mNumber(value, f.height) || f.height == 0)
                throw bad("height");
            haveHeight = true;
            break;
        case 'F':
            // "F0:0" says no more than a header without F: the rate is unknown.
            if (!y4mRatio(value, f.rateNum, f.rateDen) || (f.rateNum == 0) != (f.rateDen == 0))
                throw bad("frame rate");
            break;
        case 'A':
            if (!y4mRatio(value, f.aspectNum, f.aspectDen))
                throw bad("pixel aspect");
            if (f.aspectNum == 0 || f.aspectDen == 0)
                f.aspectNum = f.aspectDen = 0;  // "A0:0" means unknown
            break;
        case 'I':
            if (value.size() != 1 || strchr("ptbm?", value[0]) == nullptr)
                throw bad("interlacing");
            f.interlace = value[0];
            break;
        case 'C':
            if (value.empty())
                throw bad("colour space");
            f.chroma = value;
            break;
        case 'X':
            // The one comment the program keeps: the sample range, which ffmpeg writes and reads.
            if (token.compare(0, y4mRangeTag.size(), y4mRangeTag) == 0)
                f.range = token.substr(y4mRangeTag.size());
            break;
        default:
            break;  // parameters of later revisions of the format
        }
        at = end;
    }
    if (!haveWidth || !haveHeight)
        throw WipesError(name, std::string("malformed Y4M header: no ") + (haveWidth ? "height" : "width"));
    return f;
}

std::string y4mHeaderLine(const ClipFormat& f)
{
    std::string line = std::string(y4mSignature) + " W" + std::to_string(f.width) + " H" +
                       std::to_string(f.height);
    // Readers need a rate; a clip that gave none is written at 25 frames per second.
    if (f.rateDen != 0)
        line += " F" + std::to_string(f.rateNum) + ":" + std::to_string(f.rateDen);
    else
        line += " F25:1";
    line += std::string(" I") + (f.interlace == 't' || f.interlace == 'b' ? f.interlace : 'p');
    if (f.aspectDen != 0)
        line += " A" + std::to_string(f.aspectNum) + ":" + std::to_string(f.aspectDen);
    line += " C422 XYSCSS=422";
    if (!f.range.empty())
        line += " " + y4mRangeTag + f.range;
    return line + "\n";
}

Y4mReader::Y4mReader(FILE* stream, std::string name, std::string head)
    : stream_(stream), name_(std::move(name)), head_(std::move(head))
{
}

Y4mReader::~Y4mReader()
{
    if (stream_)
        fclose(stream_);
}

int Y4mReader::nextByte()
{
    if (headAt_ < head_.size())
        return static_cast<unsigned char>(head_[headAt_++]);
    return getc(stream_);
}

// Up to size bytes, the head's first; fewer only at the end of the stream.
size_t Y4mReader::readBytes(uint8_t* into, size_t size)
{
    size_t got = std::min(size, head_.size() - headAt_);
    memcpy(into, head_.data() + headAt_, got);
    headAt_ += got;
    got += fread(into + got, 1, size - got, stream_);
    if (got < size && ferror(stream_))
        throw WipesError(name_, "cannot read frame " + std::to_string(framesRead_) + ": " + errorText(errno));
    return got;
}

// Reads up to and without the newline. atEnd: the stream ended before any byte.
Y4mReader::Line Y4mReader::readLine(std::string& line, size_t limit, bool& atEnd)
{
    line.clear();
    atEnd = false;
    for (;;) {
        int c = nextByte();
        if (c == EOF) {
            if (ferror(stream_))
                throw WipesError(name_, "cannot read: " + errorText(errno));
            atEnd = line.empty();
            return Line::ended;
        }
        if (c == '\n')
            return Line::whole;
        if (line.size() >= limit)
            return Line::tooLong;
        line.push_back(static_cast<char>(c));
    }
}

const ClipFormat& Y4mReader::readHeader()
{
    std::string line;
    bool atEnd;
    const Line got = readLine(line, y4mLineLimit, atEnd);
    const size_t sig = sizeof y4mSignature - 1;
    if (atEnd)
        throw WipesError(name_, "empty file, not a Y4M stream");
    if (line.compare(0, sig, y4mSignature) != 0 || (line.size() > sig && line[sig] != ' '))
        throw WipesError(name_, "not a Y4M stream (it does not start with YUV4MPEG2)");
    if (got == Line::tooLong)
        throw WipesError(name_, "malformed Y4M header: no end of line within " + std::to_string(y4mLineLimit) +
                                    " bytes");
    if (got == Line::ended)
        throw WipesError(name_, "truncated Y4M header");
    format_ = y4mParseHeader(line.substr(sig), name_);
    return format_;
}

// The frame's planes, into memory that grows only as far as the stream has bytes: a header
// that promises more than the stream holds costs no more memory than what is there. A frame of
// the right size already (the previous one) is read into directly.
size_t Y4mReader::readPlanes(Frame& frame)
{
    const size_t size = Frame::byteCount(format_.width, format_.height);
    frame.width = format_.width;
    frame.height = format_.height;
    if (frame.bytes.size() == size)
        return readBytes(frame.bytes.data(), size);
    static const size_t firstStep = 1 << 20;
    frame.bytes.clear();
    size_t got = 0;
    while (got < size) {
        const size_t want = std::min(size, std::max(firstStep, got * 2));
        frame.bytes.resize(want);
        const size_t n = readBytes(frame.bytes.data() + got, want - got);
        got += n;
        if (got < want)
            break;
    }
    if (got < size)
        frame.bytes.clear();  // a partial frame is not kept
    return got;
}

// Reads a frame's "FRAME" line; false at the end of the stream, before any byte of it.
bool Y4mReader::readFrameLine()
{
    std::string line;
    bool atEnd;
    const Line got = readLine(line, y4mLineLimit, atEnd);
    const std::string which = "frame " + std::to_string(framesRead_);
    if (atEnd)
        return false;
    const size_t tag = sizeof y4mFrameTag - 1;
    const bool tagged = line.compare(0, tag, y4mFrameTag) == 0 && (line.size() == tag || line[tag] == ' ');
    const bool cutInTag = line.size() < tag && std::string(y4mFrameTag).compare(0, line.size(), line) == 0;
    if (got == Line::tooLong && tagged)
        throw WipesError(name_, "malformed Y4M stream: the header line of " + which + " is longer than " +
                                    std::to_string(y4mLineLimit) + " bytes");
    if (got == Line::ended && (tagged || cutInTag))
        throw WipesError(name_, "truncated Y4M stream: " + which + " ends in its header");
    if (!tagged)
        throw WipesError(name_, "malformed Y4M stream: " + which + " does not start with FRAME");
    return true;
}

bool Y4mReader::readFrame(Frame& frame)
{
    if (!readFrameLine())
        return false;
    const std::string which = "frame " + std::to_string(framesRead_);
    const size_t size = Frame::byteCount(format_.width, format_.height);
    const size_t planes = readPlanes(frame);
    if (planes != size)
        throw WipesError(name_, "truncated Y4M stream: " + which + " has " + std::to_string(planes) + " of its " +
                                    std::to_string(size) + " bytes");
    framesRead_++;
    return true;
}

bool Y4mReader::skipFrame()
{
    if (!readFrameLine())
        return false;
    const off_t size = static_cast<off_t>(Frame::byteCount(format_.width, format_.height));
    const off_t at = ftello(stream_);
    if (at < 0 || fseeko(stream_, 0, SEEK_END) != 0)
        throw WipesError(name_, "cannot step through its frames: " + errorText(errno));
    const off_t end = ftello(stream_);
    if (end - at < size)
        throw WipesError(name_, "truncated Y4M stream: frame " + std::to_string(framesRead_) + " has " +
                                    std::to_string(end - at) + " of its " + std::to_string(size) + " bytes");
    fseeko(stream_, at + size, SEEK_SET);
    framesRead_++;
    return true;
}

void Y4mWriter::write(const void* data, size_t size)
{
    if (fwrite(data, 1, size, stream_) != size)
        throw WipesError(name_, "cannot write: " + errorText(errno));
}

void Y4mWriter::writeHeader(const ClipFormat& format)
{
    const std::string line = y4mHeaderLine(format);
    write(line.data(), line.size());
}

void Y4mWriter::writeFrame(const Frame& frame)
{
    static const char frameLine[] = "FRAME\n";
    write(frameLine, sizeof frameLine - 1);
    write(frame.bytes.data(), frame.bytes.size());
}
