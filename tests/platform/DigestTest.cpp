/*
 * Checks the SHA-2 digests and the HMAC built on them against published test vectors. Messages
 * become bytes, go through the function under test and come back as lower-case hex to be compared
 * with the expected text. The cases are picked around the block size, since padding and long keys
 * take separate paths there. The last test covers empty input and makes sure that one call's key
 * does not carry over into the next.
 */
#include "platform/Digest.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

using test::bytesOf;

// These 56 bytes fit one 64-byte SHA-256 block, but the padding adds at least 9 more (a marker
// byte and an 8-byte length), which makes 65 and forces a second block.
constexpr const char* kTwoBlock448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// The same idea for SHA-384 and SHA-512, whose blocks are 128 bytes: 112 bytes plus a marker byte
// and a 16-byte length come to 129.
constexpr const char* kTwoBlock896 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmno"
                                     "pjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

TEST(DigestTest, Fips180Examples) {
    struct Case {
        DigestAlgorithm algorithm;
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {DigestAlgorithm::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {DigestAlgorithm::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestAlgorithm::Sha256, kTwoBlock448,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {DigestAlgorithm::Sha384, "",
         "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
        {DigestAlgorithm::Sha384, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {DigestAlgorithm::Sha384, kTwoBlock896,
         "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
        {DigestAlgorithm::Sha512, "",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b"
         "931bd47"
         "417a81a538327af927da3e"},
        {DigestAlgorithm::Sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454"
         "d4423"
         "643ce80e2a9ac94fa54ca49f"},
        {DigestAlgorithm::Sha512, kTwoBlock896,
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d"
         "329ee"
         "b6dd26545e96e55b874be909"},
    };
    for (const Case& c : cases) {
        Bytes d = digest(c.algorithm, bytesOf(c.message));
        // Ties `digestSize` to what `digest` really returns: 32, 48 and 64 bytes, or 64, 96 and
        // 128 hex digits in the table.
        EXPECT_EQ(d.size(), digestSize(c.algorithm));
        EXPECT_EQ(hexString(d), c.digest) << c.message;
    }
    // `sha256Digest` is an entry point of its own, so it must agree with the general function on
    // the same message.
    auto abc = sha256Digest(bytesOf("abc"));
    EXPECT_EQ(hexString(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(DigestTest, HmacRfc4231Vectors) {
    const Bytes key20(20, 0x0b);
    const Bytes keyAa20(20, 0xaa);
    // At 131 bytes the key is longer than both block sizes, 64 and 128, so all three algorithms
    // must hash it first. The 20-byte keys are shorter than a block and are padded instead.
    const Bytes keyAa131(131, 0xaa);
    const std::string large1 = "Test Using Larger Than Block-Size Key - Hash Key First";
    // This message is longer than a block as well, so case 7 combines a hashed key with data
    // spanning several blocks; in case 6 only the key is long.
    const std::string large2 =
        "This is a test using a larger than block-size key and a larger than block-size data. The "
        "key needs to be hashed before being used by the HMAC algorithm.";
    // One key and message serve all three algorithms, so each row carries three digests. The names
    // follow the numbering of the published vectors, which is why they jump from 3 to 6.
    struct Case {
        const char* name;
        Bytes key;
        Bytes message;
        const char* sha256;
        const char* sha384;
        const char* sha512;
    };
    const Case cases[] = {
        {"case 1", key20, bytesOf("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9"
         "d914eeb"
         "61f1702e696c203a126854"},
        {"case 2", bytesOf("Jefe"), bytesOf("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcae"
         "ab1a34d"
         "4a6b4b636e070a38bce737"},
        {"case 3", keyAa20, Bytes(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
         "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b2a5ab39dc13814b94e3ab6e101a34f27",
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b94"
         "6a337be"
         "e8942674278859e13292fb"},
        {"case 6", keyAa131, bytesOf(large1),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
         "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e"
         "64f73f6"
         "3f0aec8b915a985d786598"},
        {"case 7", keyAa131, bytesOf(large2),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
         "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5a678cc31e799176d3860e6110c46523e",
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134"
         "676fb6d"
         "e0446065c97440fa8c6a58"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hexString(hmac(DigestAlgorithm::Sha256, c.key, c.message)), c.sha256) << c.name;
        EXPECT_EQ(hexString(hmac(DigestAlgorithm::Sha384, c.key, c.message)), c.sha384) << c.name;
        EXPECT_EQ(hexString(hmac(DigestAlgorithm::Sha512, c.key, c.message)), c.sha512) << c.name;
    }
}

TEST(DigestTest, HmacTakesAnEmptyKeyAndMessage) {
    // An empty container may hand out a null data pointer. With a length of 0 that must still
    // count as a valid key and message and give a full 32-byte result.
    EXPECT_EQ(hexString(hmac(DigestAlgorithm::Sha256, Bytes{}, Bytes{})),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    // An empty key is the key of zero bytes, not a key left over from an earlier call.
    Bytes withKey = hmac(DigestAlgorithm::Sha256, bytesOf("secret"), bytesOf("message"));
    // The order of the calls matters: the keyed one ran first on the same message, so a key kept
    // from it would make the two results equal.
    EXPECT_NE(hmac(DigestAlgorithm::Sha256, Bytes{}, bytesOf("message")), withKey);
}

} // namespace
} // namespace tolvarine
