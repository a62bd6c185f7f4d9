#pragma once
// Secret values of the settings and project files: "ENC:" followed by the lower-case hex of an AES-GCM
// box sealed under the SHA-256 digest of a passphrase. The passphrase is a per-user setting whose default
// is the one every copy of the IDE uses, so values written elsewhere still open. Never log it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvarine {

class SecretCodec {
public:
    // 31 ASCII characters, the same in every build.
    static constexpr std::string_view kDefaultPassphrase = "Tolvarine-IDE-Secret-Values-Key";
    // The settings file's key of a passphrase other than the default.
    static constexpr std::string_view kPassphraseKey = "secretPassphrase";

    explicit SecretCodec(std::string_view passphrase = kDefaultPassphrase);

    // The empty text for an empty secret or a failure; a new nonce every time.
    std::string encryptValue(std::string_view plain) const;
    // A text without the exact prefix comes back unchanged; every failure gives the empty text.
    std::string decryptValue(std::string_view stored) const;

private:
    std::array<std::uint8_t, 32> key;
};

} // namespace tolvarine
