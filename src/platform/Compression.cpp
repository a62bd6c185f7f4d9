/*
 * Packs and unpacks whole buffers as raw DEFLATE, one LZ4 block, an xz stream or LZFSE, chosen by
 * the two dispatchers at the end. Encoders write into a buffer of the library's worst-case size
 * and check the caller's maximum afterwards. The DEFLATE and xz decoders grow their output step by
 * step up to one byte past the limit, and finishOutput then cuts or refuses it. LZ4 instead works
 * out the decoded size from the block first, so that its output is allocated once. Problems come
 * back as a platformError that names the codec.
 */
#include "platform/Compression.h"

#include "platform/Lzfse.h"

#include <algorithm>
#include <climits>
#include <lz4.h>
#include <lzma.h>
#include <string>
#include <zlib.h>

namespace tolvarine {

namespace {

// Both zlib and liblzma stop only when the stream says so; output grows in steps up to one byte past
// the caller's limit, which is how an over-long stream shows itself.
constexpr std::size_t kFirstOutputStep = 64 * 1024;
// xz headers name the dictionary the decoder must allocate; no stream we accept needs more.
constexpr std::uint64_t kXzMemoryLimit = 256 * 1024 * 1024;

// Without the test, the largest possible limit plus one would wrap to 0 and leave no room at all.
std::size_t limitPlusOne(const DecodeLimit& limit) {
    return limit.maxSize == std::numeric_limits<std::size_t>::max() ? limit.maxSize : limit.maxSize + 1;
}

// Makes room for more output, never beyond `cap` bytes in all. False when the buffer already is that big.
bool growOutput(Bytes& out, std::size_t produced, std::size_t cap, std::size_t inputSize) {
    // Grows only when the buffer is full, so callers may ask before every decoder call.
    if (produced < out.size()) return true;
    if (out.size() >= cap) return false;
    // An input of 100000 bytes starts with 200000 of output, then 400000 and so on, until `cap`
    // cuts the step short.
    std::size_t wanted = std::max({out.size() * 2, inputSize * 2, kFirstOutputStep});
    out.resize(std::min(wanted, cap));
    return true;
}

// Applies the limit to a finished decode that stopped at one byte past it.
Result<Bytes> finishOutput(Bytes out, std::size_t produced, const DecodeLimit& limit, const char* codec) {
    // Data of exactly the limit passes untouched, because the spare byte stayed unused. A cut
    // result was decoded only up to the cap, so errors further on in the stream go unreported.
    if (produced > limit.maxSize) {
        if (!limit.truncate)
            return platformError(std::string(codec) + ": decoded data exceeds the limit of " +
                                 std::to_string(limit.maxSize) + " bytes");
        produced = limit.maxSize;
    }
    out.resize(produced);
    return out;
}

// Compressed data cannot be shortened and still be read back, so output that is too big is an
// error here, never a cut.
Result<Bytes> checkOutputSize(Bytes out, std::size_t maxOutputSize, const char* codec) {
    if (out.size() > maxOutputSize)
        return platformError(std::string(codec) + ": compressed data of " + std::to_string(out.size()) +
                             " bytes does not fit in the " + std::to_string(maxOutputSize) +
                             " bytes allowed");
    return out;
}

// ---- zlib: raw DEFLATE ----

// The level of the system library the format comes from; any level reads back the same.
constexpr int kZlibLevel = 5;

Result<Bytes> zlibCompress(std::span<const std::uint8_t> input, std::size_t maxOutputSize) {
    z_stream zs{};
    // Negative window bits mean raw DEFLATE with a 32 KiB window: no zlib header and no checksum.
    // The decoder must use the same -15.
    if (deflateInit2(&zs, kZlibLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return platformError("zlib: cannot start the encoder");
    // deflateBound gives the worst case for this input, so the loop never has to grow the buffer.
    Bytes out(deflateBound(&zs, input.size()));
    std::size_t fed = 0;
    int ret = Z_OK;
    while (ret == Z_OK) {
        // zlib counts in 32 bits, so an input of 4 GiB or more is handed over in pieces.
        if (zs.avail_in == 0 && fed < input.size()) {
            std::size_t piece = std::min<std::size_t>(input.size() - fed, UINT_MAX);
            zs.next_in = const_cast<Bytef*>(input.data() + fed);
            zs.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        std::size_t produced = zs.total_out;
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, UINT_MAX));
        // Z_FINISH is given only once the last piece has been handed over; earlier it would close
        // the stream too soon. Z_OK means there is more to do, and any other answer ends the loop.
        ret = deflate(&zs, fed == input.size() ? Z_FINISH : Z_NO_FLUSH);
    }
    std::size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (ret != Z_STREAM_END) return platformError("zlib: the encoder failed");
    out.resize(produced);
    return checkOutputSize(std::move(out), maxOutputSize, "zlib");
}

Result<Bytes> zlibDecompress(std::span<const std::uint8_t> input, const DecodeLimit& limit) {
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return platformError("zlib: cannot start the decoder");
    Bytes out;
    std::size_t produced = 0;
    std::size_t fed = 0;
    const std::size_t cap = limitPlusOne(limit);
    std::string problem;
    for (;;) {
        if (zs.avail_in == 0 && fed < input.size()) {
            std::size_t piece = std::min<std::size_t>(input.size() - fed, UINT_MAX);
            zs.next_in = const_cast<Bytef*>(input.data() + fed);
            zs.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        // False means that limit + 1 bytes were produced, so the stream is longer than allowed;
        // finishOutput decides what becomes of it.
        if (!growOutput(out, produced, cap, input.size())) break;
        zs.next_out = out.data() + produced;
        std::size_t room = std::min<std::size_t>(out.size() - produced, UINT_MAX);
        zs.avail_out = static_cast<uInt>(room);
        int ret = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (ret == Z_STREAM_END) {
            // Left-over bytes may sit in the current piece or in pieces not handed over yet, so
            // both are checked.
            if (zs.avail_in > 0 || fed < input.size())
                problem = "unexpected bytes after the end of the DEFLATE stream";
            break;
        }
        if (ret == Z_DATA_ERROR || ret == Z_NEED_DICT) {
            problem = std::string("corrupt data: ") + (zs.msg ? zs.msg : "invalid DEFLATE stream");
            break;
        }
        if (ret == Z_MEM_ERROR) {
            problem = "out of memory";
            break;
        }
        // The call that takes the last input byte still answers Z_OK if it made progress. The next
        // one can do nothing despite free output space, and that is how a missing end shows; an
        // empty input lands here at once.
        if (ret == Z_BUF_ERROR && zs.avail_in == 0 && fed == input.size() && zs.avail_out > 0) {
            problem = "truncated: the DEFLATE stream ends before its final block";
            break;
        }
    }
    inflateEnd(&zs);
    if (!problem.empty()) return platformError("zlib: " + problem);
    return finishOutput(std::move(out), produced, limit, "zlib");
}

// ---- LZ4: one raw block ----

// The decoded size of an LZ4 block, read from its sequence headers, or a description of what is wrong.
// Counting stops once `cap` is passed.
std::string lz4DecodedSize(std::span<const std::uint8_t> in, std::size_t cap, std::size_t& size) {
    std::size_t pos = 0;
    size = 0;
    // Adds bytes to a length that starts at 15, going on as long as they are 255: 15, then 255 and
    // 10, gives 280.
    auto readLength = [&](std::size_t& length) {
        std::uint8_t more = 255;
        while (more == 255) {
            if (pos >= in.size()) return false;
            more = in[pos++];
            length += more;
        }
        return true;
    };
    if (in.empty()) return "truncated: an LZ4 block holds at least one byte";
    for (;;) {
        if (pos >= in.size()) return "truncated: the block ends after a match, not with literals";
        // The high half of the token is the literal count and the low half the match length less
        // 4: 0x52 stands for 5 literals and a match of 6 bytes.
        std::uint8_t token = in[pos++];
        std::size_t literals = token >> 4;
        if (literals == 15 && !readLength(literals)) return "truncated: literal length";
        // Compared by subtraction, since pos + literals could run past the end of the input.
        if (in.size() - pos < literals)
            return "truncated: literal run of " + std::to_string(literals) + " bytes";
        pos += literals;
        size += literals;
        // A block properly ends right after literals, without a match. A single zero byte is
        // therefore a valid block of size 0.
        if (pos == in.size()) return "";
        if (in.size() - pos < 2) return "truncated: match offset";
        std::size_t offset = in[pos] | static_cast<std::size_t>(in[pos + 1]) << 8;
        pos += 2;
        std::size_t match = token & 15;
        if (match == 15 && !readLength(match)) return "truncated: match length";
        // A match copies from output already made, so its offset may reach back `size` bytes at
        // most. Offset 0 is invalid in LZ4.
        if (offset == 0 || offset > size)
            return "corrupt data: match offset " + std::to_string(offset) +
                   " reaches before the start of the output";
        size += match + 4;
        // The size is then only known to be over the cap, and the rest of the block is not looked
        // at.
        if (size > cap) return "";
    }
}

Result<Bytes> lz4Compress(std::span<const std::uint8_t> input, std::size_t maxOutputSize) {
    // This check must come before the narrowing to int below.
    if (input.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE))
        return platformError("LZ4: input of " + std::to_string(input.size()) +
                             " bytes is too large for one block");
    int inputSize = static_cast<int>(input.size());
    Bytes out(static_cast<std::size_t>(LZ4_compressBound(inputSize)));
    int written =
        LZ4_compress_default(reinterpret_cast<const char*>(input.data()), reinterpret_cast<char*>(out.data()),
                             inputSize, static_cast<int>(out.size()));
    if (written <= 0) return platformError("LZ4: the encoder failed");
    out.resize(static_cast<std::size_t>(written));
    return checkOutputSize(std::move(out), maxOutputSize, "LZ4");
}

Result<Bytes> lz4Decompress(std::span<const std::uint8_t> input, const DecodeLimit& limit) {
    if (input.size() > static_cast<std::size_t>(INT_MAX))
        return platformError("LZ4: block of " + std::to_string(input.size()) + " bytes is too large");
    std::size_t size = 0;
    // An empty description means success; `size` is then exact, or just somewhere above the limit.
    if (std::string problem = lz4DecodedSize(input, limit.maxSize, size); !problem.empty())
        return platformError("LZ4: " + problem);
    bool cut = size > limit.maxSize;
    if (cut && !limit.truncate)
        return platformError("LZ4: decoded data exceeds the limit of " + std::to_string(limit.maxSize) +
                             " bytes");
    // Cut before the INT_MAX check, so that a huge block can still be read in part when the limit
    // itself fits an int.
    if (cut) size = limit.maxSize;
    if (size > static_cast<std::size_t>(INT_MAX))
        return platformError("LZ4: decoded block of " + std::to_string(size) + " bytes is too large");
    Bytes out(size);
    const char* src = reinterpret_cast<const char*>(input.data());
    char* dst = reinterpret_cast<char*>(out.data());
    int inputSize = static_cast<int>(input.size());
    int wanted = static_cast<int>(size);
    // The plain decoder fails when the output does not fit, so a cut result needs the partial one,
    // which stops once `wanted` bytes are written.
    int decoded = cut ? LZ4_decompress_safe_partial(src, dst, inputSize, wanted, wanted)
                      : LZ4_decompress_safe(src, dst, inputSize, wanted);
    if (decoded < 0)
        return platformError("LZ4: corrupt data near input byte " +
                             std::to_string(-static_cast<long long>(decoded)));
    // The library must arrive at the size counted from the headers; a shorter result would leave
    // zeros at the end of `out`.
    if (decoded != wanted)
        return platformError("LZ4: block decodes to " + std::to_string(decoded) + " bytes, not " +
                             std::to_string(wanted));
    return out;
}

// ---- LZMA: xz stream ----

const char* lzmaProblem(lzma_ret ret) {
    switch (ret) {
    case LZMA_MEM_ERROR:
        return "out of memory";
    // The text repeats the value of kXzMemoryLimit, so the two must change together.
    case LZMA_MEMLIMIT_ERROR:
        return "the stream needs more than 256 MiB of memory to decode";
    case LZMA_FORMAT_ERROR:
        return "corrupt data: not an xz stream";
    case LZMA_OPTIONS_ERROR:
        return "corrupt data: unsupported stream options";
    case LZMA_DATA_ERROR:
        return "corrupt data";
    case LZMA_BUF_ERROR:
        return "truncated: the stream ends early";
    case LZMA_UNSUPPORTED_CHECK:
        return "unsupported integrity check";
    default:
        return "internal error";
    }
}

Result<Bytes> lzmaCompress(std::span<const std::uint8_t> input, std::size_t maxOutputSize) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT))
        return platformError("xz: cannot set up the encoder");
    // A dictionary larger than the input only costs memory and set-up time.
    std::uint64_t dictionary = LZMA_DICT_SIZE_MIN;
    // Doubles from the 4 KiB minimum until the input fits: 10000 bytes get 16384. The preset's own
    // size stays the upper bound.
    while (dictionary < input.size() && dictionary < options.dict_size)
        dictionary *= 2;
    options.dict_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(dictionary, options.dict_size));
    // liblzma finds the end of the filter list by the LZMA_VLI_UNKNOWN entry.
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(lzma_stream_buffer_bound(input.size()));
    std::size_t written = 0;
    // The CRC64 lets the decoder notice damaged content, which raw DEFLATE and LZ4 blocks have no
    // checksum for.
    lzma_ret ret = lzma_stream_buffer_encode(filters, LZMA_CHECK_CRC64, nullptr, input.data(), input.size(),
                                             out.data(), &written, out.size());
    if (ret != LZMA_OK) return platformError(std::string("xz: encoder failed: ") + lzmaProblem(ret));
    out.resize(written);
    return checkOutputSize(std::move(out), maxOutputSize, "xz");
}

Result<Bytes> lzmaDecompress(std::span<const std::uint8_t> input, const DecodeLimit& limit) {
    lzma_stream stream = LZMA_STREAM_INIT;
    // Flags of 0 make the decoder stop after one xz stream; a second one appended to it counts as
    // unexpected bytes below.
    if (lzma_stream_decoder(&stream, kXzMemoryLimit, 0) != LZMA_OK)
        return platformError("xz: cannot start the decoder");
    stream.next_in = input.data();
    stream.avail_in = input.size();
    Bytes out;
    std::size_t produced = 0;
    const std::size_t cap = limitPlusOne(limit);
    std::string problem;
    for (;;) {
        if (!growOutput(out, produced, cap, input.size())) break;
        stream.next_out = out.data() + produced;
        std::size_t room = out.size() - produced;
        stream.avail_out = room;
        // LZMA_FINISH is right from the first call because the whole input is already in place.
        // LZMA_OK then asks for another round, with more room if the buffer is full; a stream cut
        // short ends in LZMA_BUF_ERROR once no progress is possible.
        lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
        produced += room - stream.avail_out;
        if (ret == LZMA_STREAM_END) {
            // Reached only when the stream ended within the cap; a longer one leaves the loop
            // through growOutput.
            if (stream.avail_in > 0) problem = "unexpected bytes after the end of the xz stream";
            break;
        }
        if (ret != LZMA_OK) {
            problem = lzmaProblem(ret);
            break;
        }
    }
    lzma_end(&stream);
    if (!problem.empty()) return platformError("xz: " + problem);
    return finishOutput(std::move(out), produced, limit, "xz");
}

} // namespace

// The maximum applies to the finished result, so an encoder may use more memory than that on the
// way.
Result<Bytes> compressBuffer(CompressionAlgorithm algorithm, std::span<const std::uint8_t> input,
                             std::size_t maxOutputSize) {
    switch (algorithm) {
    case CompressionAlgorithm::Zlib:
        return zlibCompress(input, maxOutputSize);
    case CompressionAlgorithm::Lz4:
        return lz4Compress(input, maxOutputSize);
    case CompressionAlgorithm::Lzma:
        return lzmaCompress(input, maxOutputSize);
    case CompressionAlgorithm::Lzfse:
        return checkOutputSize(lzfseEncode(input), maxOutputSize, "LZFSE");
    }
    // Reached only by a value outside the four cases, such as a number cast to the enumeration.
    return platformError("unknown compression algorithm");
}

// limit.maxSize bounds the decoded size, and limit.truncate chooses between a shortened result and
// an error when there is more.
Result<Bytes> decompressBuffer(CompressionAlgorithm algorithm, std::span<const std::uint8_t> input,
                               DecodeLimit limit) {
    switch (algorithm) {
    case CompressionAlgorithm::Zlib:
        return zlibDecompress(input, limit);
    case CompressionAlgorithm::Lz4:
        return lz4Decompress(input, limit);
    case CompressionAlgorithm::Lzma:
        return lzmaDecompress(input, limit);
    case CompressionAlgorithm::Lzfse:
        return lzfseDecode(input, limit);
    }
    return platformError("unknown compression algorithm");
}

} // namespace tolvarine
