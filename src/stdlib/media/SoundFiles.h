#pragma once
// Sound files as libsndfile reads them, so that whether a file is a sound, and how long it is, comes from
// the file itself and never from how soon the platform's player answers: WAV, AIFF and AIFC of every
// depth and encoding, FLAC, Ogg and MP3. A file it reads that the player may not take as it is (AIFF at
// 24 or 32 bits loses the player's answer at times) is handed over as a plain 16-bit WAV copy.

#include <functional>
#include <optional>
#include <string>

namespace tolvarine {

struct SoundFileInfo {
    double seconds = 0;
    // A WAV file of 8- or 16-bit samples: the player takes the file itself.
    bool playableAsIs = false;
};

// What libsndfile makes of the file at `path` (bytes of the local file name); nothing when it is no
// sound libsndfile reads (the platform's player may still know it, as it knows AAC).
std::optional<SoundFileInfo> readSoundFileInfo(const std::string& path);

// Writes the sound at `source` as a WAV file of 16-bit samples at `target`, its rate and channels kept.
// Nothing when written; else the reason (the target is removed then). `stopRequested` is asked between
// blocks: a stopped conversion ends at once with the reason "stopped".
std::optional<std::string> writePlainWavCopy(const std::string& source, const std::string& target,
                                             const std::function<bool()>& stopRequested);

} // namespace tolvarine
