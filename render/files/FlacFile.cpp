/*
 * Reads FLAC files, including those with an ID3v2 tag in front or an ID3v1 tag behind, through
 * libFLAC's stream decoder, and writes processed audio back as FLAC with the same metadata and
 * tags. FlacSource confines the decoder's reads to the file region between the tags, keeps the
 * metadata blocks, counts the frames when STREAMINFO gives none, delivers samples left-aligned in
 * 32-bit ints, and after the last frame checks for trailing audio and the MD5 signature.
 * createSink builds a FlacSink that writes the front tag, lets the encoder write through
 * callbacks, records the header and a hash of everything after it for verify, and appends the
 * ID3v1 tag. openFlacSource claims files by their first bytes.
 */
#include "render/files/FlacFile.h"

#include "render/files/ByteOrder.h"
#include "render/files/CheckedFileWriter.h"
#include "render/files/PcmContainer.h"
#include "render/files/RawFile.h"
#include "render/files/WrittenBytes.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <cstring>

namespace render
{

namespace
{
    constexpr unsigned kCompressionLevel = 5; // flac's own default
    // Spacing of the seek points in the output; at 44100 Hz a point is placed every 441000
    // samples.
    constexpr double kSeekPointSeconds = 10.0;

    struct MetadataDeleter
    {
        // Lets Metadata own blocks made by libFLAC's new or clone calls and free them with
        // libFLAC's own delete.
        void operator() (FLAC__StreamMetadata* m) const { FLAC__metadata_object_delete (m); }
    };

    using Metadata = std::unique_ptr<FLAC__StreamMetadata, MetadataDeleter>;

    /** Tags that state the input's level; after a gain change they would be false. */
    bool describesLevel (const FLAC__StreamMetadata_VorbisComment_Entry& entry)
    {
        // The entry carries an explicit length, so the text is built from that length rather than
        // read up to a terminator.
        const juce::String text (reinterpret_cast<const char*> (entry.entry), static_cast<size_t> (entry.length));
        // A comment is NAME=value and names compare without case: "replaygain_track_gain=-6 dB"
        // gives REPLAYGAIN_TRACK_GAIN, which matches.
        const auto name = text.upToFirstOccurrenceOf ("=", false, false).toUpperCase();
        return name.startsWith ("REPLAYGAIN_") || name.startsWith ("R128_");
    }

    /** The input's metadata as the output carries it. */
    std::vector<Metadata> metadataForOutput (const std::vector<Metadata>& input, double sampleRate, std::int64_t frames)
    {
        std::vector<Metadata> out;

        for (const auto& block : input)
        {
            // The input's seek table is replaced by an empty template sized to the output's
            // length; other blocks are copied.
            if (block->type == FLAC__METADATA_TYPE_SEEKTABLE)
            {
                // The input's points address the input's frames: a new table, filled by the encoder.
                Metadata table (FLAC__metadata_object_new (FLAC__METADATA_TYPE_SEEKTABLE));
                // With no known frames no points are added, but the empty table is still written.
                if (frames > 0)
                    FLAC__metadata_object_seektable_template_append_spaced_points_by_samples (
                        table.get(), static_cast<unsigned> (kSeekPointSeconds * sampleRate), static_cast<FLAC__uint64> (frames));
                // Sorting with compaction on also removes duplicate points from the template.
                FLAC__metadata_object_seektable_template_sort (table.get(), true);
                out.push_back (std::move (table));
                continue;
            }

            // Each kept block is a clone, so the output's blocks live independently of the
            // source's.
            Metadata copy (FLAC__metadata_object_clone (block.get()));

            // Walking the comments backwards means deleting entry i cannot shift an entry not yet
            // visited.
            if (copy->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
                for (auto i = static_cast<int> (copy->data.vorbis_comment.num_comments) - 1; i >= 0; --i)
                    if (describesLevel (copy->data.vorbis_comment.comments[i]))
                        FLAC__metadata_object_vorbiscomment_delete_comment (copy.get(), static_cast<unsigned> (i));

            out.push_back (std::move (copy));
        }

        return out;
    }

    /** Tags of other formats that taggers put around a FLAC stream: ID3v2 in front, ID3v1
        behind. They describe the file, not its level, and are written again as they were. */
    struct TagsAround
    {
        std::string before, after;
    };

    Expected<TagsAround> findTagsAround (const juce::File& file, const RawFile& raw)
    {
        TagsAround tags;
        // An ID3v2 header is 10 bytes: "ID3", two version bytes, a flags byte at 5, and the tag
        // size in bytes 6 to 9.
        const auto head = raw.read (0, 10);

        if (head.size() == 10 && head.compare (0, 3, "ID3") == 0)
        {
            const auto* p = bytes::at (head);

            // Each size byte carries only 7 bits, so a set high bit means the size cannot be read.
            if (((p[6] | p[7] | p[8] | p[9]) & 0x80) != 0)
                return fileFailure (quoted (file) + " is damaged: its ID3v2 tag gives no size");

            // The four 7-bit groups join into one number: bytes 00 00 02 01 give 2 << 7 | 1 = 257,
            // and the whole tag is 267 bytes without a footer.
            const std::uint64_t size =
                std::uint64_t { p[6] } << 21 | std::uint64_t { p[7] } << 14 | std::uint64_t { p[8] } << 7 | p[9];
            const auto whole = 10 + size + ((p[5] & 0x10) != 0 ? 10 : 0); // a footer repeats the header

            if (whole > raw.size())
                return fileFailure (quoted (file) + " is damaged: its ID3v2 tag runs past the end of the file");

            // The tag is held in memory to be written again, so its size is bounded like the
            // metadata blocks.
            if (whole > kMaxMetadataBytes)
                return fileFailure (quoted (file) + ": an ID3v2 tag of more than " + juce::String (kMaxMetadataBytes >> 20)
                                    + " MB is not supported");

            tags.before = raw.read (0, static_cast<size_t> (whole));
        }

        constexpr size_t kId3v1Bytes = 128;

        // An ID3v1 tag is the last 128 bytes and starts with "TAG". The size test also leaves room
        // for a four-byte stream marker, so the two tags cannot overlap.
        if (raw.size() >= tags.before.size() + kId3v1Bytes + 4 && raw.read (raw.size() - kId3v1Bytes, 3) == "TAG")
            tags.after = raw.read (raw.size() - kId3v1Bytes, kId3v1Bytes);

        return tags;
    }

    class FlacSink final : public AudioSink
    {
    public:
        // base is the front tag's length, which shifts every stream offset the encoder uses. head
        // starts as the front tag and grows with the stream's metadata until the first frame.
        FlacSink (const juce::File& f, const AudioFileInfo& info, std::vector<Metadata> blocks, const TagsAround& tags)
            : file (f), writer (f), metadata (std::move (blocks)), expected (info), base (tags.before.size()),
              trailer (tags.after), head (tags.before)
        {
            // A null encoder is not checked here; start reports it as a configuration failure.
            encoder = FLAC__stream_encoder_new();
        }

        ~FlacSink() override
        {
            if (encoder != nullptr)
                FLAC__stream_encoder_delete (encoder);
        }

        Outcome start()
        {
            // The encoder receives plain pointers, while the blocks stay owned by metadata for the
            // sink's lifetime.
            std::vector<FLAC__StreamMetadata*> pointers;
            for (auto& m : metadata)
                pointers.push_back (m.get());

            // The setters are joined with &&, so the first refusal (or a null encoder) skips the
            // rest.
            const bool configured =
                encoder != nullptr && FLAC__stream_encoder_set_channels (encoder, static_cast<unsigned> (expected.numChannels))
                && FLAC__stream_encoder_set_bits_per_sample (encoder, static_cast<unsigned> (expected.bitsPerSample))
                && FLAC__stream_encoder_set_sample_rate (encoder, static_cast<unsigned> (expected.sampleRate))
                && FLAC__stream_encoder_set_compression_level (encoder, kCompressionLevel)
                && FLAC__stream_encoder_set_total_samples_estimate (encoder, static_cast<FLAC__uint64> (expected.frames))
                && FLAC__stream_encoder_set_metadata (encoder, pointers.data(), static_cast<unsigned> (pointers.size()));

            // The front tag goes out before the encoder starts, so the encoder's stream offset 0
            // falls at file offset base.
            writer.write (head.data(), head.size());

            if (! configured
                || FLAC__stream_encoder_init_stream (encoder, writeBytes, seekTo, tellPosition, nullptr, this)
                       != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
                return fileFailure ("cannot write a " + juce::String (expected.bitsPerSample) + "-bit FLAC file at "
                                    + juce::String (expected.sampleRate) + " Hz");

            return std::nullopt;
        }

        // Samples arrive left-aligned in 32 bits; an arithmetic right shift brings them back to
        // the output's depth. At 16 bits the shift is 16, and 0x12340000 becomes 0x1234.
        Outcome write (const int* const* channels, int numFrames) override
        {
            for (int ch = 0; ch < expected.numChannels; ++ch)
            {
                samples[ch].resize (static_cast<size_t> (numFrames));
                for (int i = 0; i < numFrames; ++i)
                    samples[ch][static_cast<size_t> (i)] = channels[ch][i] >> (32 - expected.bitsPerSample);
            }

            // Two planes are always passed: for mono both point at channel 0, and the encoder
            // reads only as many as it was configured for.
            const FLAC__int32* planes[2] { samples[0].data(), samples[expected.numChannels - 1].data() };

            if (! FLAC__stream_encoder_process (encoder, planes, static_cast<unsigned> (numFrames)))
                return failure();

            return std::nullopt;
        }

        Outcome finish (const OutputFigures&) override
        {
            // The encoder completes STREAMINFO (length, MD5) and the seek table by writing them again.
            if (! FLAC__stream_encoder_finish (encoder))
                return failure();

            // The ID3v1 tag follows the last frame and is added to the frames hash, because verify
            // hashes everything after head as one run.
            writer.write (trailer.data(), trailer.size());
            frames.add (trailer.data(), trailer.size());
            // The size is taken before finish closes the file; it includes the front tag, the
            // stream and the trailer.
            fileSize = writer.position();
            return writer.finish();
        }

        Outcome verify() const override
        {
            FLAC__StreamMetadata info {};

            if (! FLAC__metadata_get_streaminfo (file.getFullPathName().toRawUTF8(), &info))
                return notAsWritten (file, "it has no readable STREAMINFO");

            const auto& s = info.data.stream_info;

            // Every figure must match what was asked for; using both < and > on the rate rejects
            // any rate but the expected one.
            if (static_cast<std::int64_t> (s.total_samples) != expected.frames
                || static_cast<int> (s.channels) != expected.numChannels
                || static_cast<int> (s.bits_per_sample) != expected.bitsPerSample
                || static_cast<double> (s.sample_rate) < expected.sampleRate
                || static_cast<double> (s.sample_rate) > expected.sampleRate)
                return notAsWritten (file, "its STREAMINFO describes other audio");

            // The first frame must sit directly behind the header as it was finally written, or
            // the recorded head and hash do not describe the file.
            if (misplaced || ! audioStart || *audioStart != head.size())
                return notAsWritten (file, "the encoder wrote where it could not be followed");

            return checkWrittenBytes (file, head, frames, fileSize);
        }

    private:
        // Finishing the writer first puts a file error, such as a full disk, ahead of the
        // encoder's state; the encoder stops because writeBytes returns a fatal status once the
        // writer has failed.
        Failure failure()
        {
            if (auto f = writer.finish())
                return *f;

            return fileFailure ("cannot write " + quoted (file) + ": the FLAC encoder stopped ("
                                + juce::String (FLAC__stream_encoder_get_resolved_state_string (encoder)) + ")");
        }

        static FLAC__StreamEncoderWriteStatus writeBytes (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                          unsigned samples, unsigned, void* context)
        {
            auto& self = *static_cast<FlacSink*> (context);
            // The encoder speaks in stream offsets; with a 267-byte front tag, its offset 0 is
            // file offset 267.
            const auto at = self.base + self.position; // in the file, behind a tag kept in front of the stream

            // A write at the end appends through the buffer; anything earlier (the metadata
            // rewritten at finish) patches bytes already written.
            if (at == self.writer.position())
                self.writer.write (buffer, bytes);
            else
                self.writer.writeAt (at, buffer, bytes);

            // Metadata comes first and is written again at the end; the frames come once, in order.
            const auto* text = reinterpret_cast<const char*> (buffer);

            // A write that carries samples is a frame, and the first such write marks where the
            // audio begins.
            if (samples > 0 && ! self.audioStart)
                self.audioStart = at;

            // From the first frame on, each write must follow the last one: with audioStart 8459
            // and 1000 bytes hashed, the next frame must come at 9459, and anything else sets
            // misplaced.
            if (self.audioStart && at >= *self.audioStart)
            {
                self.misplaced |= at != *self.audioStart + self.frames.numBytes();
                self.frames.add (buffer, bytes);
            }
            else if (at >= self.base && at + bytes <= self.head.size())
                self.head.replace (at, bytes, text, bytes);
            else if (at == self.head.size() && ! self.audioStart)
                self.head.append (text, bytes);
            else
                self.misplaced = true;

            // position moves in stream coordinates, as the tell callback reports it.
            self.position += bytes;
            // A fatal status stops the encoder at the first file error instead of letting it keep
            // producing frames.
            return self.writer.failed() ? FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR : FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        }

        static FLAC__StreamEncoderSeekStatus seekTo (const FLAC__StreamEncoder*, FLAC__uint64 offset, void* context)
        {
            auto& self = *static_cast<FlacSink*> (context);
            // Only bytes already written can be sought to; writer.position() counts the front tag
            // too, hence base + offset.
            if (self.base + offset > self.writer.position())
                return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
            self.position = offset;
            return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
        }

        static FLAC__StreamEncoderTellStatus tellPosition (const FLAC__StreamEncoder*, FLAC__uint64* offset, void* context)
        {
            *offset = static_cast<FlacSink*> (context)->position;
            return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
        }

        juce::File file;
        CheckedFileWriter writer;
        std::vector<Metadata> metadata;
        AudioFileInfo expected;
        FLAC__StreamEncoder* encoder = nullptr;
        const std::uint64_t base; // the stream's first byte in the file
        const std::string trailer;
        std::uint64_t position = 0, fileSize = 0; // position: in the stream
        std::optional<std::uint64_t> audioStart;
        std::string head; // the file up to the first frame, as it stands
        ByteHash frames; // everything after it
        bool misplaced = false; // a write this bookkeeping cannot follow: the check then fails
        std::vector<FLAC__int32> samples[2];
    };

    class FlacSource final : public AudioSource
    {
    public:
        explicit FlacSource (const juce::File& f) : file (f), raw (f) {}

        ~FlacSource() override { close(); }

        /** Reads the metadata; counts the frames by decoding when STREAMINFO does not give them. */
        Outcome open()
        {
            if (! raw.isOpen())
                return fileFailure ("cannot read " + quoted (file));

            // The tags are found first, so the decoder sees only the region between them.
            auto found = findTagsAround (file, raw);

            if (auto* failure = std::get_if<Failure> (&found))
                return *failure;

            tags = std::get<TagsAround> (found);
            streamStart = tags.before.size();
            // streamEnd stops before any ID3v1 tag, so the decoder reaches its end there instead
            // of reading the tag as data.
            streamEnd = raw.size() - tags.after.size();

            // start decodes up to the first frame; takeMetadata fills description and metadata on
            // the way.
            if (auto failure = start())
                return failure;

            if (! haveStreamInfo)
                return fileFailure (quoted (file) + " is damaged: it has no STREAMINFO block");

            // A rate of 0 is not a rate (FLAC's own format says so).
            if (! (description.sampleRate > 0.0))
                return fileFailure (quoted (file) + " is damaged: its STREAMINFO gives no sample rate");

            if (description.numChannels > 2)
                return fileFailure (quoted (file) + " has " + juce::String (description.numChannels)
                                    + " channels; only mono and stereo files are supported");

            // A total of 0 in STREAMINFO means the length is unknown.
            if (description.frames == 0)
            {
                // A stream whose encoder never came back to write its length: count it.
                lengthUnknown = true;
                std::int64_t counted = 0;
                while (! atEnd())
                {
                    // Each call decodes one frame or block; its frames are counted and then thrown
                    // away.
                    if (! FLAC__stream_decoder_process_single (decoder) || ! error.isEmpty())
                        return damage();
                    counted += static_cast<std::int64_t> (pendingFrames());
                    dropPending();
                }
                description.frames = counted;
                description.notes.add ("the FLAC header gives no length for the audio (a file written as a stream): "
                                       "read to the end of the file, "
                                       + durationText (counted, description.sampleRate));
                // The count used a pass of its own, so the decoder starts again for the real
                // reading; the MD5 is still checked there, because signatureChecked stays false.
                return rewind();
            }

            return std::nullopt;
        }

        Outcome rewind() override
        {
            // Each pass gets a new decoder and reads the metadata again.
            close();
            return start();
        }

        // True once a STREAMINFO block was seen, even if open failed afterwards.
        bool isFlac() const noexcept { return haveStreamInfo; }

        Outcome read (int* const* channels, int numFrames) override
        {
            // checkWhole deletes the decoder after the last frame, so a read beyond the length
            // lands here.
            if (decoder == nullptr)
                return fileFailure ("cannot read " + quoted (file) + " past frame " + juce::String (description.frames));

            int done = 0;

            while (done < numFrames)
            {
                // Frames are decoded one at a time and only when every held sample has been
                // delivered.
                if (pendingFrames() == 0)
                {
                    if (atEnd())
                        return endedEarly();

                    if (! FLAC__stream_decoder_process_single (decoder) || ! error.isEmpty())
                        return damage();

                    continue;
                }

                // With 1024 frames asked and 4096 held from pendingFrom 0, 1024 are copied,
                // pendingFrom becomes 1024, and 3072 remain.
                const int n = std::min (numFrames - done, static_cast<int> (pendingFrames()));
                for (int ch = 0; ch < description.numChannels; ++ch)
                    std::copy_n (pending[ch].begin() + static_cast<std::ptrdiff_t> (pendingFrom), n, channels[ch] + done);
                pendingFrom += static_cast<size_t> (n);
                done += n;
            }

            position += numFrames;

            // Reaching the length exactly triggers the end checks.
            if (position == description.frames)
                return checkWhole();

            return std::nullopt;
        }

        Expected<std::unique_ptr<AudioSink>> createSink (const juce::File& out, const juce::String&) const override
        {
            auto sink = std::make_unique<FlacSink> (
                out, description, metadataForOutput (metadata, description.sampleRate, description.frames), tags);
            if (auto failure = sink->start())
                return *failure;
            return std::unique_ptr<AudioSink> (std::move (sink));
        }

    private:
        Outcome start()
        {
            decoder = FLAC__stream_decoder_new();
            position = 0;
            // Every pass starts from the stream's first byte with no held samples, no error and no
            // metadata.
            readPosition = streamStart;
            dropPending();
            error = {};
            frameFailedCheck = false;
            metadata.clear();
            metadataBytes = 0;

            // The MD5 is checked until one whole pass has matched it, and skipped on later passes.
            if (decoder == nullptr || ! FLAC__stream_decoder_set_md5_checking (decoder, ! signatureChecked)
                || ! FLAC__stream_decoder_set_metadata_respond_all (decoder)
                || FLAC__stream_decoder_init_stream (decoder, readBytes, seekTo, tellPosition, streamLength, atStreamEnd,
                                                     takeFrame, takeMetadata, takeError, this)
                       != FLAC__STREAM_DECODER_INIT_STATUS_OK)
                return fileFailure ("cannot read " + quoted (file));

            if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || ! error.isEmpty())
                return damage();

            // takeMetadata stops keeping blocks beyond the limits but keeps adding their sizes, so
            // any excess is reported here once all metadata has been read.
            if (metadataBytes > kMaxMetadataBytes || metadata.size() > kMaxChunks)
                return fileFailure (quoted (file) + ": more than " + juce::String (kMaxMetadataBytes >> 20) + " MB or "
                                    + juce::String (kMaxChunks) + " blocks of metadata are not supported");

            return std::nullopt;
        }

        void close()
        {
            if (decoder != nullptr)
            {
                FLAC__stream_decoder_finish (decoder);
                FLAC__stream_decoder_delete (decoder);
                decoder = nullptr;
            }
        }

        bool atEnd() const { return FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM; }

        // pending[0] stands for every channel, since takeFrame grows each channel by the same
        // count.
        size_t pendingFrames() const { return pending[0].size() - pendingFrom; }

        void dropPending()
        {
            pending[0].clear();
            pending[1].clear();
            pendingFrom = 0;
        }

        Failure damage()
        {
            // held is the frame the file was read up to: frames delivered plus frames decoded but
            // not yet delivered.
            const auto held = position + static_cast<std::int64_t> (pendingFrames());

            // A file that ends inside a frame reads as lost sync: if nothing whole follows, it was
            // cut short, which is what a user needs to hear.
            const auto before = pendingFrames();
            // The rest of the stream is decoded to learn whether any whole frame follows the
            // failure.
            FLAC__stream_decoder_process_until_end_of_stream (decoder);

            // The file counts as cut short only if no further frames came, the length is known,
            // the stop lies before it, and no frame failed its CRC or header check; otherwise it
            // is reported as damage.
            if (atEnd() && pendingFrames() == before && ! lengthUnknown && held < description.frames && ! frameFailedCheck)
            {
                dropPending();
                position = held;
                return endedEarly();
            }

            // The first message from takeError is preferred to libFLAC's general state text.
            return fileFailure (
                quoted (file) + " is damaged: "
                + (error.isNotEmpty() ? error : juce::String (FLAC__stream_decoder_get_resolved_state_string (decoder)))
                + (description.sampleRate > 0.0 ? " near " + durationText (held, description.sampleRate) : juce::String()));
        }

        Failure endedEarly()
        {
            return cutShort (file, description.frames, position + static_cast<std::int64_t> (pendingFrames()),
                             description.sampleRate);
        }

        /** After the last frame: nothing may follow, and the audio must match its MD5 signature. */
        Outcome checkWhole()
        {
            while (! atEnd())
            {
                if (! FLAC__stream_decoder_process_single (decoder) || ! error.isEmpty())
                    return damage();

                // Any frame after the promised length is extra audio; a counted length ends at the
                // last frame anyway, so the test is left out for it.
                if (pendingFrames() > 0 && ! lengthUnknown)
                    return fileFailure (quoted (file) + " is damaged: it holds more audio than its header promises");
            }

            // The decoder's finish result is taken as the MD5 comparison.
            const bool signatureMatches = FLAC__stream_decoder_finish (decoder) != 0;
            FLAC__stream_decoder_delete (decoder);
            decoder = nullptr;

            if (! signatureMatches)
                return fileFailure (quoted (file) + " is damaged: its audio does not match the MD5 signature it carries");

            // Once the whole file has matched its signature, later passes rely on the frames' CRCs.
            // The decoder starts again on the next rewind.
            signatureChecked = true;
            return std::nullopt;
        }

        // The stream as libFLAC sees it: the file between the tags around it.
        static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                        void* context)
        {
            auto& self = *static_cast<FlacSource*> (context);
            // The request is clamped to what is left of the stream; taking the min of readPosition
            // and streamEnd keeps the subtraction from wrapping. With streamEnd 1000, readPosition
            // 990 and 4096 asked, 10 bytes are read.
            const auto wanted = std::min<std::uint64_t> (*bytes, self.streamEnd - std::min (self.readPosition, self.streamEnd));

            if (wanted == 0)
            {
                *bytes = 0;
                return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
            }

            *bytes = self.raw.readAt (buffer, static_cast<size_t> (wanted), self.readPosition);
            self.readPosition += *bytes;

            // Zero bytes with an error text from the file aborts decoding; without one they end
            // it.
            if (*bytes == 0)
                return self.raw.errorText().isNotEmpty() ? FLAC__STREAM_DECODER_READ_STATUS_ABORT
                                                         : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;

            return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        }

        static FLAC__StreamDecoderSeekStatus seekTo (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* context)
        {
            auto& self = *static_cast<FlacSource*> (context);
            // Offsets are stream offsets; an offset equal to the length is allowed and means the
            // end.
            if (offset > self.streamEnd - self.streamStart)
                return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
            self.readPosition = self.streamStart + offset;
            return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
        }

        static FLAC__StreamDecoderTellStatus tellPosition (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* context)
        {
            auto& self = *static_cast<FlacSource*> (context);
            *offset = self.readPosition - self.streamStart;
            return FLAC__STREAM_DECODER_TELL_STATUS_OK;
        }

        static FLAC__StreamDecoderLengthStatus streamLength (const FLAC__StreamDecoder*, FLAC__uint64* length, void* context)
        {
            auto& self = *static_cast<FlacSource*> (context);
            *length = self.streamEnd - self.streamStart;
            return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
        }

        static FLAC__bool atStreamEnd (const FLAC__StreamDecoder*, void* context)
        {
            auto& self = *static_cast<FlacSource*> (context);
            // The end is streamEnd, not the file's end, so a trailing ID3v1 tag is never offered
            // to the decoder.
            return self.readPosition >= self.streamEnd;
        }

        static FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* context)
        {
            auto& self = *static_cast<FlacSource*> (context);
            const auto n = frame->header.blocksize;
            // The shift left-aligns samples in 32 bits; a depth over 32 gives a negative shift and
            // is refused.
            const int shift = 32 - static_cast<int> (frame->header.bits_per_sample);

            // A frame may not differ from STREAMINFO in channels, because reads copy
            // description.numChannels channels from fixed pending vectors.
            if (static_cast<int> (frame->header.channels) != self.description.numChannels || shift < 0)
            {
                self.error = "a frame changes the channels or the bit depth";
                return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            }

            for (int ch = 0; ch < self.description.numChannels; ++ch)
            {
                auto& p = self.pending[ch];
                // Samples already delivered are dropped before the new frame is appended, so
                // pending holds only unread samples and pendingFrom can return to 0.
                p.erase (p.begin(), p.begin() + static_cast<std::ptrdiff_t> (self.pendingFrom));
                const auto start = p.size();
                p.resize (start + n);
                for (unsigned i = 0; i < n; ++i)
                    p[start + i] = static_cast<int> (static_cast<std::uint32_t> (buffer[ch][i]) << shift);
            }

            self.pendingFrom = 0;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        static void takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* context)
        {
            auto& self = *static_cast<FlacSource*> (context);

            if (block->type == FLAC__METADATA_TYPE_STREAMINFO)
            {
                const auto& s = block->data.stream_info;
                self.haveStreamInfo = true;
                self.description.formatName = "FLAC";
                self.description.bitsPerSample = static_cast<int> (s.bits_per_sample);
                self.description.sampleRate = static_cast<double> (s.sample_rate);
                self.description.numChannels = static_cast<int> (s.channels);
                // Once a length was counted, a later pass keeps it and does not take STREAMINFO's
                // 0.
                if (! self.lengthUnknown)
                    self.description.frames = static_cast<std::int64_t> (s.total_samples);
                return;
            }

            // Kept in memory to be written again, so bounded as a WAV's chunks are.
            self.metadataBytes += block->length;
            // Sizes are summed even after the limit, so start can see and report the excess.
            if (self.metadataBytes <= kMaxMetadataBytes && self.metadata.size() <= kMaxChunks)
                self.metadata.emplace_back (FLAC__metadata_object_clone (block));
        }

        static void takeError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* context)
        {
            auto& self = *static_cast<FlacSource*> (context);
            // Every CRC or header failure is recorded, even when an earlier message is kept.
            self.frameFailedCheck |= status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH
                                     || status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER;
            if (self.error.isNotEmpty())
                return;

            // Not a switch: libFLAC releases add statuses.
            if (status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC)
                self.error = "bytes that are not FLAC frames";
            else if (status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER)
                self.error = "a frame header is damaged";
            else if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)
                self.error = "a frame fails its CRC check";
            else if (status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA)
                self.error = "its metadata is damaged";
            else
                self.error = juce::String (FLAC__StreamDecoderErrorStatusString[status]);
        }

        juce::File file;
        RawFile raw;
        TagsAround tags;
        std::uint64_t streamStart = 0, streamEnd = 0, readPosition = 0;
        FLAC__StreamDecoder* decoder = nullptr;
        std::vector<Metadata> metadata;
        std::uint64_t metadataBytes = 0;
        bool haveStreamInfo = false, lengthUnknown = false, signatureChecked = false;
        bool frameFailedCheck = false; // a whole frame was there but failed its checks: damaged, not cut short
        std::int64_t position = 0;
        std::vector<int> pending[2];
        size_t pendingFrom = 0;
        juce::String error;
    };
} // namespace

std::optional<Expected<std::unique_ptr<AudioSource>>> openFlacSource (const juce::File& file)
{
    char magic[4] {};
    // A file that cannot be read for four bytes is not claimed as FLAC: nullopt, not a failure.
    if (auto stream = file.createInputStream(); stream == nullptr || stream->read (magic, 4) != 4)
        return std::nullopt;

    // Taggers put ID3v2 tags in front of FLAC streams.
    if (std::memcmp (magic, "fLaC", 4) != 0 && std::memcmp (magic, "ID3", 3) != 0)
        return std::nullopt;

    auto source = std::make_unique<FlacSource> (file);

    // A failure from open on a file that began as "fLaC" is always returned as a FLAC error.
    if (auto failure = source->open())
    {
        // Behind an ID3 tag may be any kind of file (an MP3 most often): only a stream that
        // began as FLAC is a damaged FLAC file.
        if (std::memcmp (magic, "ID3", 3) == 0 && ! source->isFlac())
            return std::nullopt;

        return Expected<std::unique_ptr<AudioSource>> (*failure);
    }

    return Expected<std::unique_ptr<AudioSource>> (std::unique_ptr<AudioSource> (std::move (source)));
}

} // namespace render
