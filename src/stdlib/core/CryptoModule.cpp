// Crypto: SHA-2 digests, HMAC codes, random keys and tokens, and sealed texts under AES-256-GCM or
// ChaCha20-Poly1305. Everything crosses the language boundary as text; failures are returned as texts that
// begin "[Error: " and never thrown.
#include "platform/Digest.h"
#include "platform/Hex.h"
#include "platform/Random.h"
#include "platform/SealedBox.h"
#include "stdlib/core/ModuleSupport.h"

#include <optional>
#include <sys/stat.h>

namespace tolvarine {

namespace {

// A token is shown to people or stored in a setting; a request beyond this is a mistake, and honouring it
// would exhaust memory before it could be refused.
constexpr std::int64_t kMaxTokenBytes = 1 << 20;

TolvarineValue errorText(const std::string& message) {
    return TolvarineValue::makeText("[Error: " + message + "]");
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TolvarineValue hexText(std::span<const std::uint8_t> bytes) {
    return TolvarineValue::makeText(hexString(bytes));
}

template <DigestAlgorithm algorithm> TolvarineValue digestOf(Arguments args, Interpreter&) {
    return hexText(digest(algorithm, bytesOf(args[0].description())));
}

std::string hmacHex(DigestAlgorithm algorithm, Arguments args) {
    return hexString(hmac(algorithm, bytesOf(args[1].description()), bytesOf(args[0].description())));
}

TolvarineValue hmacSha256(Arguments args, Interpreter&) {
    return TolvarineValue::makeText(hmacHex(DigestAlgorithm::Sha256, args));
}
TolvarineValue hmacSha512(Arguments args, Interpreter&) {
    return TolvarineValue::makeText(hmacHex(DigestAlgorithm::Sha512, args));
}

// Takes as long for a code that differs in its first character as for one that differs in its last, so
// that the time of a refusal tells an attacker nothing about how much of a guess was right.
bool equalInConstantTime(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

TolvarineValue verifyHmac(Arguments args, Interpreter&) {
    return TolvarineValue::makeBoolean(
        equalInConstantTime(hmacHex(DigestAlgorithm::Sha256, args), args[2].description()));
}

TolvarineValue generateKey(Arguments, Interpreter&) {
    Result<Bytes> key = secureRandomBytes(kSealKeySize);
    if (!key) return errorText(key.error());
    return hexText(key.value());
}

// Keys and sealed texts: surrounding white space and line ends are forgiven, the rest must be pairs of
// hexadecimal digits.
std::optional<Bytes> readHex(const std::string& text) {
    constexpr const char* kBlanks = " \t\n\r\v\f";
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return Bytes{};
    std::size_t last = text.find_last_not_of(kBlanks);
    return hexBytes(std::string_view(text).substr(first, last - first + 1));
}

template <SealCipher cipher> TolvarineValue seal(Arguments args, Interpreter&) {
    std::optional<Bytes> key = readHex(args[1].description());
    if (!key || key->size() != kSealKeySize) return errorText("Key must be 64 hex chars (256-bit)");
    Result<Bytes> box = sealBox(cipher, *key, bytesOf(args[0].description()));
    if (!box) return errorText(box.error());
    return hexText(box.value());
}

template <SealCipher cipher> TolvarineValue open(Arguments args, Interpreter&) {
    std::optional<Bytes> box = readHex(args[0].description());
    std::optional<Bytes> key = readHex(args[1].description());
    if (!box || !key || key->size() != kSealKeySize) return errorText("Invalid key or data");
    Result<Bytes> plain = openBox(cipher, *key, *box);
    if (!plain) return errorText("Decryption failed");
    std::string text(plain.value().begin(), plain.value().end());
    return TolvarineValue::makeText(isValidUtf8(text) ? std::move(text) : std::string());
}

TolvarineValue randomToken(Arguments args, Interpreter&) {
    std::int64_t length = integerArgument(args, 0, 32);
    if (length < 0 || length > kMaxTokenBytes)
        return errorText("Token length must be between 0 and " + std::to_string(kMaxTokenBytes) + " bytes");
    Result<Bytes> bytes = secureRandomBytes(static_cast<std::size_t>(length));
    if (!bytes) return errorText(bytes.error());
    return hexText(bytes.value());
}

TolvarineValue hashFile(Arguments args, Interpreter& interpreter) {
    const std::filesystem::path path = resolveProgramPath(interpreter, args[0].description());
    // Only regular files: a pipe or a device would never end.
    struct stat info {};
    std::optional<std::string> contents;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) contents = readWholeFile(path);
    if (!contents) return errorText("Cannot read file");
    return hexText(sha256Digest(bytesOf(*contents)));
}

const ModuleFunction kCryptoFunctions[] = {
    {"SHA256", 1, digestOf<DigestAlgorithm::Sha256>},   // (text): 64 hex characters
    {"SHA384", 1, digestOf<DigestAlgorithm::Sha384>},   // (text): 96 hex characters
    {"SHA512", 1, digestOf<DigestAlgorithm::Sha512>},   // (text): 128 hex characters
    {"HMAC_SHA256", 2, hmacSha256},                     // (message, secret): 64 hex characters
    {"HMAC_SHA512", 2, hmacSha512},                     // (message, secret): 128 hex characters
    {"VerifyHMAC", 3, verifyHmac},                      // (message, secret, code): Boolean, HMAC-SHA-256
    {"GenerateKey", 0, generateKey},                    // (): a random 256-bit key as 64 hex characters
    {"Encrypt", 2, seal<SealCipher::AesGcm>},           // (plaintext, key): sealed by AES-256-GCM
    {"Decrypt", 2, open<SealCipher::AesGcm>},           // (sealed text, key): the plaintext
    {"EncryptChaCha", 2, seal<SealCipher::ChaChaPoly>}, // (plaintext, key): sealed by ChaCha20-Poly1305
    {"DecryptChaCha", 2, open<SealCipher::ChaChaPoly>}, // (sealed text, key): the plaintext
    {"RandomToken", 1, randomToken},                    // (length in bytes): random bytes as hex text
    {"HashFile", 1, hashFile},                          // (path): SHA-256 of the file's bytes
};

} // namespace

void registerCryptoModule(Interpreter& interpreter) {
    bindModule(interpreter, "Crypto", makeModuleObject("Crypto", kCryptoFunctions));
}

} // namespace tolvarine
