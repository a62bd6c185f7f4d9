#pragma once
// Speech: text spoken aloud by espeak-ng, and the voices it offers. The voice and rate are settings of
// the whole process that every later run keeps.

#include <cstdint>
#include <optional>
#include <string>

namespace tolvarine {

class Interpreter;

void registerSpeechModule(Interpreter& interpreter);

struct SpeechSettings {
    std::optional<std::string> voice;
    std::int64_t rate = 175; // words per minute, 1 to 500
};
SpeechSettings currentSpeechSettings();
// Back to the start values (no voice, 175 words per minute).
void resetSpeechSettings();

} // namespace tolvarine
