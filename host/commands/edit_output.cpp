// edit_output.cpp -- the output of an edit: its format, its encoder's options, its notes.
#include "commands/edit_output.h"

#include <stdio.h>

#include <algorithm>

#include "wipes_error.h"

namespace {

// Any order other than the two field orders gives 'p', so the tag is never empty.
char outputInterlaceTag(FieldOrder order)
{
    return order == FieldOrder::topFirst ? 't' : order == FieldOrder::bottomFirst ? 'b' : 'p';
}

}  // namespace

// Starts from a copy of the first clip's format, so size, rate and aspect carry over, then
// replaces the chroma and interlace tags whatever that clip had.
ClipFormat editOutputFormat(FileClip& first, FieldOrder fields)
{
    ClipFormat format = first.format();
    format.chroma = "422";
    format.interlace = outputInterlaceTag(fields);
    // A range the clip's format already states wins. Otherwise the probed "pc" becomes FULL and
    // "tv" becomes LIMITED; anything else leaves the range empty, so the output claims none.
    if (format.range.empty())
        format.range = first.info().range == "pc" ? "FULL" : first.info().range == "tv" ? "LIMITED" : "";
    return format;
}

std::optional<Timecode> editClipTimecode(FileClip& clip)
{
    Timecode t;
    const ClipFormat& f = clip.format();
    // A missing tag and one that does not parse at the clip's rate end the same way, so callers
    // have one case to handle.
    if (clip.info().timecode.empty() || !timecodeParseTag(clip.info().timecode, f.rateNum, f.rateDen, t))
        return std::nullopt;
    return t;
}

// The timeline must hold at least one span, as its front is read without a check.
std::string editOutputTimecode(FileClip& first, const EditTimeline& timeline)
{
    const std::optional<Timecode> t = editClipTimecode(first);
    if (!t)
        return "";
    const ClipFormat& f = first.format();
    // The offset is added in frames, not in the text: a tag that parses to frame 90000 with a
    // first span starting at 50 gives the text for frame 90050. The tag's drop-frame counting is
    // kept.
    return timecodeText(t->frames + timeline.spans.front().first, f.rateNum, f.rateDen, t->dropFrame);
}

namespace {

// "a, b and c"
std::string editListText(const std::vector<std::string>& items)
{
    std::string text;
    // The separator goes before each item but the first, and the last one's is " and ": three
    // items give "a, b and c", two give "a and b", one stands alone and an empty list gives "".
    for (size_t i = 0; i < items.size(); i++)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

// What the output loses of the clips: depth beyond the plug-ins' 8 bits in the frames that pass
// through their pictures (handed of frames; all when frames is -1), transparency, sound a Y4M
// output cannot hold; and how a variable-rate clip was conformed.
void editOutputNotes(const Arguments& args, const std::vector<FileClip*>& clips, bool encoded, int64_t handed)
{
    std::vector<std::string> deeper, alpha;
    // Starts at the plug-ins' own depth and rises to the deepest clip's, so the note's bits - 8 is
    // the worst loss: a 10-bit and a 12-bit clip together report 4 bits.
    int32_t bits = 8;
    bool sound = false;
    for (FileClip* c : clips) {
        sound = sound || c->info().audio;
        if (c->info().bits > 8) {
            deeper.push_back(c->name() + " (" + c->info().pixelFormat + ", " + std::to_string(c->info().bits) +
                             "-bit)");
            bits = std::max(bits, c->info().bits);
        }
        if (encodeHasAlpha(c->info().pixelFormat))
            alpha.push_back(c->name() + " (" + c->info().pixelFormat + ")");
    }
    // A handed of 0 also builds a text here, but the depth note below is then skipped, since no
    // frame passes through the 8-bit pictures.
    const std::string which = handed < 0 ? "the output's frames" : "the " + std::to_string(handed) +
                                                                     (handed == 1 ? " frame" : " frames") +
                                                                     " drawn through them";
    if (!deeper.empty() && handed != 0)
        fprintf(stderr, "wipes: note: %s %s deeper than the plug-ins' 8-bit pictures: %s hold 8-bit precision "
                        "(up to the lowest %d bits of each sample are lost)%s\n",
                editListText(deeper).c_str(), deeper.size() > 1 ? "are" : "is", which.c_str(), bits - 8,
                handed < 0 ? "" : "; the others keep theirs");
    if (!alpha.empty())
        fprintf(stderr, "wipes: note: %s %s transparency; the plug-ins draw opaque pictures, so the output is opaque\n",
                editListText(alpha).c_str(), alpha.size() > 1 ? "carry" : "carries");
    if (sound && !args.noAudio && !encoded)
        fprintf(stderr, "wipes: note: %s: Y4M holds no sound, so the clips' sound is dropped "
                        "(write .mov, .mkv or .mp4 to keep it, or give --no-audio)\n",
                args.output.c_str());
    // Said per clip rather than as one list, because each conformed clip has its own rate and its
    // own counts of repeated and dropped frames.
    for (FileClip* c : clips)
        if (c->conformed()) {
            const TimingConform& t = c->info().timing;
            fprintf(stderr, "wipes: note: %s: its %d frames come at a variable rate; conformed to %s by their "
                            "timestamps: %d frames, %d repeated and %d dropped%s\n",
                    c->name().c_str(), c->info().shown.shown, c->format().rateText().c_str(), t.frames, t.repeated,
                    t.dropped, args.rateNum > 0 ? "" : " (--rate conforms it to another rate)");
        }
}

void editAppend(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

// Each clip's own frames as editRenderTimeline asks for them, and every cut's transition, in
// the timeline's order.
void EditOutput::plan(const Arguments& args, FileClip& first, const EditTimeline& t, const EncodeRequest& request)
{
    // A reason set here holds for the whole edit: the loop below then uses it for each clip
    // instead of asking spliceCopyRefusal. With both options given, --reencode is the one named.
    if (args.reencode)
        refusal_ = "--reencode";
    else if (!args.codec.empty() || !args.codecOptions.empty())
        refusal_ = "--codec and --codec-opt choose the encoding";
    std::string whyNot;
    for (size_t k = 0; k < t.spans.size(); k++) {
        // cuts[k - 1] and cuts[k] are the lengths of the transitions before and after clip k, and
        // the span's count includes both. A span of 100 frames from frame 10 with 25-frame
        // transitions at both ends keeps 50 of its own, starting at frame 35.
        const int32_t before = k > 0 ? t.cuts[k - 1] : 0, after = k < t.cuts.size() ? t.cuts[k] : 0;
        const int32_t own = t.spans[k].count - before - after, from = t.spans[k].first + before;
        if (own > 0) {
            // Keeps its default kind, with just the count set, for a gap or a clip that can be
            // neither copied nor read. The choice runs from copying, through reading by ffmpeg, to
            // handing over; an empty refusal text means yes.
            SpliceStretch s;
            s.count = own;
            FileClip* f = files_[k];
            const std::string copy = f == nullptr       ? "it is a gap"
                                     : refusal_.empty() ? spliceCopyRefusal(*f, from, own, first.info(), request)
                                                        : refusal_;
            if (copy.empty()) {
                s = spliceClipStretch(SpliceStretch::copied, *f, from, own);
            } else if (f != nullptr && spliceReadRefusal(*f, from, own).empty()) {
                s = spliceClipStretch(SpliceStretch::read, *f, from, own);
                // The next transition's frames of the clip follow the stretch in the decoder
                // that reads it: from a long group of pictures they would cost the group again.
                // Pictures each coded alone are sought at no such cost, and fed they cost more.
                if (k == 0 && after > 0 && !f->info().shown.keyframesOnly &&
                    spliceReadRefusal(*f, from + own, after).empty()) {
                    // Just the first clip can be fed, so its stretch is stretches_[0] and the
                    // transition that draws on the fed frames is stretches_[1]; the constructor
                    // relies on this when it sets turns_.
                    s.fed = after;
                    s.fieldAware = f->info().interlaced() && f->info().chroma420();
                }
            }
            // Keeps the first clip's reason and ignores later ones. Gaps are left out, as they
            // have no file to name.
            if (!copy.empty() && f != nullptr && whyNot.empty())
                whyNot = f->name() + ": " + copy;
            // Taken before the push, so the size is the index the stretch is about to get.
            own_.push_back(static_cast<int>(stretches_.size()));
            stretches_.push_back(s);
        } else {
            // The transitions use up the whole span, so there is no stretch, and pass() and
            // sources() skip the clip.
            own_.push_back(-1);
        }
        // Pushed right after the clip it follows, which keeps stretches_ in output order.
        if (after > 0) {
            SpliceStretch transition;
            transition.count = after;
            stretches_.push_back(transition);
        }
    }
    // Done after the loop on purpose: set inside it, one clip's reason would refuse the copy of
    // each clip after it.
    if (refusal_.empty())
        refusal_ = whyNot;
}

// Works in a fixed order: plan() sorts the frames into stretches, the stretches are then adjusted
// to what the encoder allows, the notes are said, and last either spliced_ or whole_ is opened,
// never both. The other methods test spliced_ and otherwise use whole_.
EditOutput::EditOutput(const Arguments& args, FileClip& first, const std::vector<FileClip*>& files,
                       const std::vector<SoundSource>& sounds, const EditTimeline& t, const ClipFormat& format,
                       FieldOrder fields, const std::string& timecode)
    : files_(files), coding_("Y4M")
{
    encoded_ = outputNeedsFfmpeg(args.output);
    // Compared by name and not by pointer, so two FileClip objects of one name give one note.
    std::vector<FileClip*> clips;
    // Each file once in the notes, however often the edit takes it.
    for (FileClip* f : files)
        if (f != nullptr && std::none_of(clips.begin(), clips.end(), [&](FileClip* c) { return c->name() == f->name(); }))
            clips.push_back(f);
    const EncodeRequest request{args.output,   args.codec,     args.codecOptions, fields,  format.width,
                                format.height, format.rateNum, format.rateDen,    timecode};
    // For Y4M this stays as made and stretches_ stays empty, so reads and copies are both false
    // below and the plain output is opened.
    EncodeVideo video;
    if (encoded_) {
        video = encodeVideo(first.info(), request, coding_);
        plan(args, first, t, request);
    }
    // Counts the frames of handed stretches as planned. If the read stretches are turned into
    // handed ones below, this count is too low, but then the notes get -1, meaning all frames,
    // instead.
    int64_t handed = 0;
    bool copies = false, reads = false;
    for (const SpliceStretch& s : stretches_) {
        copies = copies || s.kind == SpliceStretch::copied;
        // Only an encoder whose pixel format is known takes frames ffmpeg reads itself.
        reads = reads || (s.kind == SpliceStretch::read && !video.pixelFormat.empty());
        handed += s.kind == SpliceStretch::handed ? s.count : 0;
    }
    // Reached with read stretches when the encoder's pixel format is unknown: they become handed,
    // so pass() refuses them and the program renders those frames itself.
    if (!reads && !copies)
        for (SpliceStretch& s : stretches_)
            s.kind = SpliceStretch::handed;
    // Only one encoder for the whole output gives frames back; pieces between copies do not.
    if (copies)
        for (SpliceStretch& s : stretches_)
            s.fed = 0;
    // One turn for each frame of the transition that follows the fed stretch; write() counts them
    // down.
    if (spliceFeeds(stretches_))
        turns_ = stretches_[1].count;
    editOutputNotes(args, clips, encoded_, reads || copies ? handed : -1);
    // Stays without outputs for Y4M and --no-audio, which is what withSound tests. The last
    // argument is the number of ffmpeg's first sound input: 1 when the picture is the single input
    // 0, otherwise whatever number follows the clips read directly.
    SoundOptions sound;
    if (encoded_ && !args.noAudio)
        sound = encodeSoundOptions(sounds, t, format.rateNum ? format.rateNum : 25, format.rateDen ? format.rateDen : 1,
                                   args.output, copies || !reads ? 1 : spliceSoundInput(stretches_));
    const bool withSound = !sound.outputs.empty();
    if (copies) {
        // The pieces are joined with the sound and the timecode; they hold neither.
        EncodeRequest pieces = request;
        // The join sets the timecode once for the whole file, through -timecode below.
        pieces.timecode.clear();
        // Takes the pieces' description so that coding_ keeps the one made from the full request.
        std::string described;
        std::vector<std::string> options = sound.inputs;
        editAppend(options, {"-map", "0:v:0", "-c:v", "copy"});
        if (!timecode.empty())
            editAppend(options, {"-timecode", timecode});
        // ffmpeg applies options to the next file named, so the sound's inputs come first and its
        // output options last.
        editAppend(options, sound.outputs);
        spliced_ = std::make_unique<SplicedOutput>(args.output, format, encodeVideo(first.info(), pieces, described),
                                                   fields, stretches_, options, withSound);
    } else if (reads) {
        whole_ = std::make_unique<VideoOutput>(args.output, format,
                                               spliceOptions(stretches_, video, fields, format, sound), withSound,
                                               spliceFedOptions(stretches_));
        spliceWriteLead(*whole_, format);
    } else {
        std::vector<std::string> options = sound.inputs;
        if (encoded_)
            editAppend(options, encodeVideoOptions(video));
        editAppend(options, sound.outputs);
        whole_ = std::make_unique<VideoOutput>(args.output, format, options, withSound);
    }
    if (withSound)
        coding_ += ", with sound";
    if (!timecode.empty())
        coding_ += ", timecode " + timecode;
    if (spliced_ ? spliced_->streamed() : whole_->streamed())
        fprintf(stderr, "wipes: note: %s: a pipe cannot be written back into, so the file is written fragmented "
                        "(as -movflags frag_keyframe+empty_moov writes it)\n",
                args.output.c_str());
}

// The returned clips belong to the caller or to fed_, so the list must not outlive this object. A
// fed clip also holds on to *whole_, which exists here because the constructor clears fed whenever
// there are copies. A stretch of 75 frames from 0 with 25 fed covers frames 75 to 99.
std::vector<FrameSource*> EditOutput::sources(const std::vector<FrameSource*>& clips)
{
    std::vector<FrameSource*> out = clips;
    if (!spliceFeeds(stretches_))
        return out;
    for (size_t k = 0; k < out.size() && k < own_.size(); k++) {
        if (own_[k] < 0)
            continue;
        const SpliceStretch& s = stretches_[static_cast<size_t>(own_[k])];
        if (s.kind != SpliceStretch::read || s.fed == 0)
            continue;
        fed_.push_back(std::make_unique<SpliceFedClip>(*clips[k], *whole_, s.first + s.count, s.fed));
        out[k] = fed_.back().get();
    }
    return out;
}

void EditOutput::write(const Frame& frame)
{
    spliced_ ? spliced_->write(frame) : whole_->write(frame);
    // ffmpeg takes the fed transition's frames in turn with the frames it gives back for them.
    if (turns_ > 0) {
        // A frame left in the buffer would keep ffmpeg from giving back the next one while the
        // program waits for it.
        whole_->flush();
        turns_--;
    }
    frames_++;
}

void EditOutput::writeBehind(Frame& frame)
{
    // During the turns a frame must go out at once, so it takes write(), which counts it;
    // returning here keeps it from being counted twice.
    if (turns_ > 0)
        return write(frame);
    spliced_ ? spliced_->writeBehind(frame) : whole_->writeBehind(frame);
    frames_++;
}

// False tells the caller to render the frames and hand them to write(). True means ffmpeg supplies
// them, so they are counted here, as write() never sees them.
bool EditOutput::pass(size_t clip, int32_t first, int32_t count)
{
    if (clip >= own_.size() || own_[clip] < 0)
        return false;
    const SpliceStretch& s = stretches_[static_cast<size_t>(own_[clip])];
    if (s.kind == SpliceStretch::handed)
        return false;
    // The stretches were fixed when the output was opened, so other frames than planned would put
    // the output out of step with the timeline.
    if (s.first != first || s.count != count)
        throw WipesError(files_[clip]->name(), "was asked for other frames than its stretch of the output");
    if (spliced_)
        spliced_->pass();
    else
        whole_->taken(count);
    // Read stretches also pass without the program, but they are encoded, so they stay out of the
    // copied count.
    if (s.kind == SpliceStretch::copied) {
        copied_.push_back(files_[clip]->name() + " " + editSpanText(first, count));
        copiedFrames_ += count;
    }
    frames_ += count;
    return true;
}

void EditOutput::commit()
{
    spliced_ ? spliced_->commit() : whole_->commit();
}

std::string EditOutput::framesText() const
{
    if (!encoded_)
        return "";
    // Frames written and frames read by ffmpeg both count as encoded: 250 frames in all with 225
    // copied leave 25. The refusal is shown only when nothing was copied.
    const int64_t encoded = frames_ - copiedFrames_;
    if (copiedFrames_ == 0)
        return "encoded: all " + std::to_string(encoded) + " frames" + (refusal_.empty() ? "" : " (" + refusal_ + ")");
    return "copied as they were coded: " + editListText(copied_) + "; encoded: " + std::to_string(encoded) +
           (encoded == 1 ? " frame" : " frames");
}

// Has a meaning only once the clips have been decoded. A negative decodedShort() means nothing to
// report; 97 decoded of 100 promised reports 3 missing.
void editOutputDecodedNotes(const std::vector<FileClip*>& clips)
{
    for (FileClip* c : clips)
        if (c->decodedShort() >= 0)
            fprintf(stderr, "wipes: note: %s decodes to %d frames where its packets promised %d; it was taken as it "
                            "decodes, its last frame standing for the %d missing\n",
                    c->name().c_str(), c->decodedShort(), c->info().shown.shown,
                    c->info().shown.shown - c->decodedShort());
}

// The end is inclusive, hence the - 1: first 35 and count 50 give "35-84", and a single frame 7
// gives "7-7".
std::string editSpanText(int64_t first, int64_t count)
{
    return count < 1 ? "none" : std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// Begins with its own comma so that a summary can append it as it is.
const char* editFieldsText(FieldOrder order)
{
    return order == FieldOrder::topFirst ? ", fields top first" : order == FieldOrder::bottomFirst ? ", fields bottom first" : "";
}
