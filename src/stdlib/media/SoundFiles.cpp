/*
 * Asks libsndfile for a sound's length and encoding, or streams the sound block by block into a
 * 16-bit WAV. Both jobs open files through openSound, whose owning pointer closes them on return.
 * Failures to open or transfer come back as values: an empty result from the first job,
 * libsndfile's message from the second. No state is kept between calls.
 */
#include "stdlib/media/SoundFiles.h"

#include <cstdio>
#include <memory>
#include <sndfile.h>
#include <vector>

namespace tolvarine {

namespace {

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

SoundFile openSound(const std::string& path, int mode, SF_INFO& info) {
    return SoundFile(sf_open(path.c_str(), mode, &info));
}

} // namespace

std::optional<SoundFileInfo> readSoundFileInfo(const std::string& path) {
    SF_INFO info{};
    const SoundFile file = openSound(path, SFM_READ, info);
    // The rate divides below, so zero must be turned away here; a file of zero frames passes and
    // lasts 0 seconds.
    if (!file || info.samplerate <= 0 || info.channels <= 0 || info.frames < 0) return std::nullopt;
    // The format word packs container and sample encoding together: a 24-bit WAV passes the
    // container test and fails the sample test.
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int samples = info.format & SF_FORMAT_SUBMASK;
    SoundFileInfo sound;
    sound.seconds = double(info.frames) / double(info.samplerate);
    sound.playableAsIs = (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX) &&
                         (samples == SF_FORMAT_PCM_16 || samples == SF_FORMAT_PCM_U8);
    return sound;
}

std::optional<std::string> writePlainWavCopy(const std::string& source, const std::string& target,
                                             const std::function<bool()>& stopRequested) {
    SF_INFO in{};
    const SoundFile reader = openSound(source, SFM_READ, in);
    if (!reader) return std::string(sf_strerror(nullptr));
    // Floating-point samples come in scaled to the full 16-bit range, not clipped at ±1.
    sf_command(reader.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    SF_INFO out{};
    out.samplerate = in.samplerate;
    out.channels = in.channels;
    out.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::optional<std::string> failure;
    {
        // The inner block closes the writer, which completes the WAV header, before the target is
        // removed or success is returned.
        const SoundFile writer = openSound(target, SFM_WRITE, out);
        if (!writer) return std::string(sf_strerror(nullptr));
        constexpr sf_count_t kFramesPerBlock = 8192;
        std::vector<short> block(std::size_t(kFramesPerBlock) * std::size_t(in.channels));
        for (;;) {
            if (stopRequested && stopRequested()) {
                failure = "stopped";
                break;
            }
            const sf_count_t read = sf_readf_short(reader.get(), block.data(), kFramesPerBlock);
            // Zero means either the end or an error, so the reader's error state decides.
            if (read <= 0) {
                if (sf_error(reader.get()) != SF_ERR_NO_ERROR) failure = sf_strerror(reader.get());
                break;
            }
            if (sf_writef_short(writer.get(), block.data(), read) != read) {
                failure = sf_strerror(writer.get());
                break;
            }
        }
    }
    if (failure) std::remove(target.c_str());
    return failure;
}

} // namespace tolvarine
