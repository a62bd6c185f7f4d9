// Reads project files from arbitrary bytes: no input may crash or hang the reader, and a file that reads
// writes back as a file that reads to the same values and the same text.

#include "ide/state/ProjectConfig.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<tolvarine::ProjectConfig> config = tolvarine::ProjectConfig::fromJson(bytes);
    if (!config) return 0;
    const QByteArray written = config->toJson();
    const std::optional<tolvarine::ProjectConfig> again = tolvarine::ProjectConfig::fromJson(written);
    if (!again) __builtin_trap();
    if (again->toJson() != written) __builtin_trap();
    if (again->settings.smtpPort != config->settings.smtpPort ||
        again->tolvarine.state.openTabs != config->tolvarine.state.openTabs ||
        again->mistyped != config->mistyped)
        __builtin_trap();
    return 0;
}
