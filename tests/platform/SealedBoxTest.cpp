/*
 * Checks authenticated sealing with AES-GCM and ChaCha20-Poly1305, where a box is a 12-byte nonce,
 * the ciphertext and a 16-byte tag in one run of bytes. Published vectors pin the output under a
 * fixed nonce, and round trips under random keys cover sealing with a nonce drawn for each box.
 * The parameterized tests run once for each cipher and also expect refusal of altered boxes, wrong
 * keys and wrong sizes, both for opening into new memory and for opening in place. The random
 * source that supplies the keys is tested at the end.
 */
#include "platform/SealedBox.h"

#include "TestBytes.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

using test::bytesOf;
using test::fromHex;

// Builds the expected box in its stored order: nonce, ciphertext, tag.
Bytes concat(const Bytes& a, const Bytes& b, const Bytes& c) {
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    return all;
}

// AES-256 cases of the GCM specification (McGrew and Viega, test cases 13 to 15): 96-bit IV, no AAD.
TEST(SealedBoxTest, AesGcmKnownAnswers) {
    const Bytes zeroKey(32, 0);
    const Bytes zeroIv(12, 0);
    const Bytes key15 = fromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const Bytes iv15 = fromHex("cafebabefacedbaddecaf888");
    struct Case {
        const char* name;
        Bytes key, iv, plaintext, ciphertext, tag;
    };
    // Case 13 has no plaintext, so its box is nonce and tag alone, 28 bytes, and opening it must
    // succeed with empty output.
    const Case cases[] = {
        {"13", zeroKey, zeroIv, {}, {}, fromHex("530f8afbc74536b9a963b4f1c4cb738b")},
        {"14", zeroKey, zeroIv, Bytes(16, 0), fromHex("cea7403d4d606b6e074ec5d3baf39d18"),
         fromHex("d0d1c8a799996bf0265b98b5d48ab919")},
        {"15", key15, iv15,
         fromHex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a"
                 "6b525b16aedf5"
                 "aa0de657ba637b391aafd255"),
         fromHex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10568"
                 "28838c5f61e"
                 "6393ba7a0abcc9f662898015ad"),
         fromHex("b094dac5d93471bdec1a502270e3cc6c")},
    };
    for (const Case& c : cases) {
        const Bytes box = concat(c.iv, c.ciphertext, c.tag);
        // The nonce is passed in because a known answer holds for one nonce only. Outside such
        // tests a nonce must not repeat under the same key, since that breaks both ciphers.
        auto sealed = sealBoxWithNonce(SealCipher::AesGcm, c.key, c.iv, c.plaintext);
        ASSERT_TRUE(sealed) << sealed.error();
        EXPECT_EQ(sealed.value(), box) << "case " << c.name;
        auto opened = openBox(SealCipher::AesGcm, c.key, box);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(opened.value(), c.plaintext) << "case " << c.name;
    }
}

// RFC 8439 section 2.8.2 uses additional data, which this layout has none of, so only the ciphertext
// can be compared; the tag is checked by the round trips below.
TEST(SealedBoxTest, ChaChaPolyCiphertextMatchesRfc8439) {
    const Bytes key = fromHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const Bytes nonce = fromHex("070000004041424344454647");
    const Bytes plaintext =
        bytesOf("Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
                "the future, sunscreen would be it.");
    const Bytes ciphertext = fromHex("d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45"
                                     "e8ca9671282fafb69da92728b1a71de0a9e"
                                     "060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945"
                                     "585808b4831d7bc3ff4def08e4b7a9de576d265"
                                     "86cec64b6116");
    auto sealed = sealBoxWithNonce(SealCipher::ChaChaPoly, key, nonce, plaintext);
    ASSERT_TRUE(sealed) << sealed.error();
    const Bytes& box = sealed.value();
    ASSERT_EQ(box.size(), plaintext.size() + kSealOverhead);
    EXPECT_EQ(Bytes(box.begin(), box.begin() + 12), nonce);
    // Skips the 12-byte nonce in front and the 16-byte tag behind. The tag differs from the RFC's
    // because it also covers the additional data there.
    EXPECT_EQ(Bytes(box.begin() + 12, box.end() - 16), ciphertext);
    auto opened = openBox(SealCipher::ChaChaPoly, key, box);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened.value(), plaintext);
}

// The parameter is the cipher; the fixture holds no state, so each test makes its own key.
class SealedBoxRoundTrip : public ::testing::TestWithParam<SealCipher> {};

TEST_P(SealedBoxRoundTrip, SealsUnderAFreshNonceAndOpens) {
    const Bytes key = secureRandomBytes(32).value();
    for (const Bytes& plaintext :
         {Bytes{}, bytesOf("x"), bytesOf("Grüße, secret value"), test::randomBytes(5000)}) {
        auto first = sealBox(GetParam(), key, plaintext);
        auto second = sealBox(GetParam(), key, plaintext);
        ASSERT_TRUE(first && second);
        // 28 is the 12-byte nonce plus the 16-byte tag; neither cipher pads, so even an empty
        // plaintext adds just this.
        EXPECT_EQ(first.value().size(), plaintext.size() + 28);
        EXPECT_NE(first.value(), second.value()) << "the nonce must differ between seals";
        for (const auto* box : {&first.value(), &second.value()}) {
            auto opened = openBox(GetParam(), key, *box);
            ASSERT_TRUE(opened) << opened.error();
            EXPECT_EQ(opened.value(), plaintext);
        }
    }
}

TEST_P(SealedBoxRoundTrip, RefusesEveryChangedByte) {
    const Bytes key = secureRandomBytes(32).value();
    const Bytes box = sealBox(GetParam(), key, bytesOf("attack at dawn")).value();
    // The 14-byte text makes a box of 12 + 14 + 16 = 42 bytes, so the loop reaches nonce,
    // ciphertext and tag. A change in the nonce also fails, as the tag depends on it.
    for (std::size_t i = 0; i < box.size(); ++i) {
        Bytes changed = box;
        changed[i] ^= 0x01;
        auto opened = openBox(GetParam(), key, changed);
        ASSERT_FALSE(opened) << "byte " << i;
        EXPECT_NE(opened.error().find("authentication failed"), std::string::npos) << opened.error();
    }
}

TEST_P(SealedBoxRoundTrip, RefusesWrongKeysShortBlocksAndTheOtherCipher) {
    const Bytes key = secureRandomBytes(32).value();
    const Bytes box = sealBox(GetParam(), key, bytesOf("hello")).value();
    Bytes otherKey = key;
    // Changes one bit in the last key byte, which shows that the key is used to its end.
    otherKey[31] ^= 0x80;
    EXPECT_FALSE(openBox(GetParam(), otherKey, box));
    SealCipher other = GetParam() == SealCipher::AesGcm ? SealCipher::ChaChaPoly : SealCipher::AesGcm;
    EXPECT_FALSE(openBox(other, key, box));

    // One byte less than nonce and tag need, so it must be refused for its length before any
    // decryption.
    auto tooShort = openBox(GetParam(), key, Bytes(27, 0));
    ASSERT_FALSE(tooShort);
    EXPECT_NE(tooShort.error().find("too short"), std::string::npos) << tooShort.error();
    // 28 bytes hold an empty plaintext: it is read, and fails only on its tag.
    auto emptyBox = openBox(GetParam(), key, Bytes(28, 0));
    ASSERT_FALSE(emptyBox);
    EXPECT_NE(emptyBox.error().find("authentication failed"), std::string::npos) << emptyBox.error();

    // 31 and 33 are the neighbours of the one accepted length. 16 would be a valid AES-128 key,
    // but is refused here as well.
    for (std::size_t size : {0u, 16u, 31u, 33u}) {
        auto sealed = sealBox(GetParam(), Bytes(size, 1), bytesOf("x"));
        ASSERT_FALSE(sealed);
        EXPECT_NE(sealed.error().find("key must be 32 bytes"), std::string::npos) << sealed.error();
        EXPECT_FALSE(openBox(GetParam(), Bytes(size, 1), box));
    }
}

// Opening in place gives what openBox gives, where the ciphertext was, and refuses what openBox refuses.
TEST_P(SealedBoxRoundTrip, OpensInPlaceAsOpenBoxDoes) {
    const Bytes key = secureRandomBytes(32).value();
    for (const Bytes& plaintext : {Bytes{}, bytesOf("x"), test::randomBytes(100'003)}) {
        const Bytes box = sealBox(GetParam(), key, plaintext).value();
        Bytes inPlace = box;
        auto opened = openBoxInPlace(GetParam(), key, inPlace);
        ASSERT_TRUE(opened) << opened.error();
        // The result is a view into the caller's buffer, just past the nonce, so it is usable only
        // while that buffer lives and keeps its place.
        EXPECT_EQ(opened.value().data(), inPlace.data() + kSealNonceSize);
        EXPECT_EQ(Bytes(opened.value().begin(), opened.value().end()), plaintext);

        // For the long text these positions fall in the nonce, the ciphertext and the tag. With an
        // empty text the box has 28 bytes, and the middle one, 14, already belongs to the tag.
        for (std::size_t at : {std::size_t{0}, box.size() / 2, box.size() - 1}) {
            // Opening works on the buffer itself, so every attempt starts from a new copy of the
            // intact box.
            Bytes changed = box;
            changed[at] ^= 0x01;
            EXPECT_FALSE(openBoxInPlace(GetParam(), key, changed)) << "byte " << at << " of " << box.size();
        }
        Bytes otherKey = key;
        otherKey[0] ^= 0x01;
        Bytes again = box;
        EXPECT_FALSE(openBoxInPlace(GetParam(), otherKey, again));
    }
    Bytes tooShort(27, 0);
    auto refused = openBoxInPlace(GetParam(), key, tooShort);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("too short"), std::string::npos) << refused.error();
}

INSTANTIATE_TEST_SUITE_P(Ciphers, SealedBoxRoundTrip,
                         ::testing::Values(SealCipher::AesGcm, SealCipher::ChaChaPoly), [](const auto& info) {
                             // The returned name becomes part of the test's name, so it must be
                             // unique and made of letters, digits or underscores.
                             return info.param == SealCipher::AesGcm ? "AesGcm" : "ChaChaPoly";
                         });

TEST(RandomTest, GivesTheRequestedNumberOfUnpredictableBytes) {
    // A count of zero is a success with an empty result, not an error.
    EXPECT_TRUE(secureRandomBytes(0).value().empty());
    Bytes a = secureRandomBytes(32).value();
    Bytes b = secureRandomBytes(32).value();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_EQ(secureRandomBytes(100000).value().size(), 100000u);
    // Either side of where the kernel's generator hands over to the library's.
    for (std::size_t count : {1u, 255u, 256u, 257u, 4096u}) {
        const Bytes first = secureRandomBytes(count).value();
        ASSERT_EQ(first.size(), count);
        // A single byte repeats by chance once in 256 draws, so short results are checked for size
        // alone; from 16 bytes on a repeat is practically impossible.
        if (count >= 16) {
            EXPECT_NE(first, secureRandomBytes(count).value()) << count;
        }
    }
}

} // namespace
} // namespace tolvarine
