// Speed and size of our LZFSE codec on the reference vectors and on a few megabytes of program-like
// text. Targets: decoding 500 MB/s or more, encoding 50 MB/s or more, streams at most 5% larger than
// the reference encoder's.

#include "platform/Compression.h"
#include "platform/Lzfse.h"
#include "platform/ProgramFolder.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tolvarine::Bytes;

// Binary mode and stream buffer iterators keep every byte as it is, whitespace included. A file
// that can't be opened gives empty Bytes, which main takes as a missing vector.
Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The environment variable, when set, names the source tree; otherwise the folder compiled in is
// resolved through besideProgram.
std::filesystem::path vectorFolder() {
    const char* root = std::getenv("TOLVARINE_SOURCE_DIR");
    return (root ? std::filesystem::path(root) : tolvarine::besideProgram(TOLVARINE_DEFAULT_SOURCE_DIR)) /
           "tests" / "data" / "lzfse";
}

// Keywords, names, strings and comments in varying order, as Tolvarine sources have them.
Bytes sourceLikeText(std::size_t size) {
    static constexpr std::string_view kPieces[] = {"Dim ",
                                                   "As Integer",
                                                   "As Text",
                                                   "If ",
                                                   " Then\n",
                                                   "Else\n",
                                                   "End If\n",
                                                   "For ",
                                                   " = 1 To ",
                                                   "Next\n",
                                                   "Print ",
                                                   "\"Hello, world\"",
                                                   "total",
                                                   "count",
                                                   "name",
                                                   "index",
                                                   " + ",
                                                   " * ",
                                                   " - ",
                                                   "Function ",
                                                   "Return ",
                                                   "End Function\n",
                                                   "While ",
                                                   "Wend\n",
                                                   "    ",
                                                   "x",
                                                   "y",
                                                   "(",
                                                   ")",
                                                   ", ",
                                                   "' keeps the sum\n",
                                                   "42",
                                                   "3.14",
                                                   "Console.WriteLine(",
                                                   "Math.Round(",
                                                   "items(i)",
                                                   " = ",
                                                   " <> ",
                                                   "\n"};
    Bytes text;
    // The loop may pass the wanted size by part of its last piece, at most 17 bytes as the longest
    // piece has 18. The spare 64 keep that from reallocating.
    text.reserve(size + 64);
    // A fixed seed makes the same text on every run, so sizes and speeds can be compared between
    // runs.
    std::uint32_t state = 12345;
    while (text.size() < size) {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The first step
        // turns 12345 into 87628868; shifted by 8 that is 342300, and modulo the 39 pieces it
        // picks index 36, " = ".
        state = state * 1664525u + 1013904223u;
        // The low 8 bits are dropped because they repeat after short cycles: the lowest one merely
        // alternates, as multiplier and increment are both odd.
        std::string_view piece = kPieces[(state >> 8) % std::size(kPieces)];
        text.insert(text.end(), piece.begin(), piece.end());
    }
    // Cuts the last piece so that the text has exactly the size asked for.
    text.resize(size);
    return text;
}

// `decoder`: lzfseDecode, or lzfseDecodeToBuffer (into memory not cleared first, as the package loader
// decodes its archive).
template <typename Decoded>
void decode(benchmark::State& state,
            tolvarine::Result<Decoded> (*decoder)(std::span<const std::uint8_t>, tolvarine::DecodeLimit),
            const Bytes& plain, const Bytes& stream) {
    for (auto _ : state) {
        auto decoded = decoder(stream, {});
        // A decoder that fails and one that gives the wrong length both count as errors; the
        // length is tested only once there is a value. The bytes themselves are not compared.
        if (!decoded || decoded.value().size() != plain.size()) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(decoded);
    }
    // The rate counts decoded bytes, not those of the stream, so a well compressed input doesn't
    // look slower for having a short stream.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

void encode(benchmark::State& state, const Bytes& plain, std::size_t referenceSize) {
    std::size_t size = 0;
    for (auto _ : state) {
        Bytes encoded = tolvarine::lzfseEncode(plain);
        // Every round encodes the same input, so the size left from the last round serves for the
        // counters below.
        size = encoded.size();
        benchmark::DoNotOptimize(encoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
    state.counters["size"] = static_cast<double>(size);
    // Zero means that there is no reference stream; the check also keeps the percentage from
    // dividing by zero. A stream of 1,050 bytes against a reference of 1,000 gives 105, the most
    // the target allows.
    if (referenceSize > 0) {
        state.counters["reference"] = static_cast<double>(referenceSize);
        state.counters["vs_ref_%"] = 100.0 * static_cast<double>(size) / static_cast<double>(referenceSize);
    }
}

// Gives a figure to set beside LzfseDecode on the same generated text; here too the rate counts
// decoded bytes.
void zlibDecode(benchmark::State& state, const Bytes& plain, const Bytes& stream) {
    for (auto _ : state) {
        auto decoded = tolvarine::decompressBuffer(tolvarine::CompressionAlgorithm::Zlib, stream);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

} // namespace

int main(int argc, char** argv) {
    // Each name stands for a pair in the vector folder: the plain data in .bin and the reference
    // encoder's stream in .lzfse.
    static const char* const kVectors[] = {"large-mixed", "lzvn-range-text", "medium-text", "random-64k",
                                           "short-text",  "utf8-text",       "zeros-1m"};
    struct Input {
        std::string name;
        Bytes plain;
        Bytes reference;
    };
    std::vector<Input> inputs;
    for (const char* name : kVectors) {
        Input input{name, readFile(vectorFolder() / (std::string(name) + ".bin")),
                    readFile(vectorFolder() / (std::string(name) + ".lzfse"))};
        // An empty .bin counts as missing too, so a vector must hold at least one byte. Stopping
        // here keeps a wrong source folder from giving figures for only part of the inputs.
        if (input.plain.empty()) {
            std::fprintf(stderr, "missing vector %s in %s\n", name, vectorFolder().c_str());
            return 1;
        }
        inputs.push_back(std::move(input));
    }
    // 4 << 20 is 4,194,304 bytes. The text is copied into the inputs, not moved, because the zlib
    // stream below is made from it as well.
    Bytes text = sourceLikeText(4 << 20);
    inputs.push_back(Input{"source-text-4MB", text, {}});

    // Arguments are copied into each benchmark. Text without a reference stream decodes our own.
    for (const Input& input : inputs) {
        // With a reference stream, the decoders are timed on another encoder's output, so a change
        // to our encoder leaves those figures alone.
        Bytes stream = input.reference.empty() ? tolvarine::lzfseEncode(input.plain) : input.reference;
        benchmark::RegisterBenchmark(("LzfseDecode/" + input.name).c_str(), decode<Bytes>,
                                     &tolvarine::lzfseDecode, input.plain, stream);
        // Same input and stream as above, so the two decode figures differ only by the kind of
        // memory decoded into.
        benchmark::RegisterBenchmark(("LzfseDecodeToBuffer/" + input.name).c_str(),
                                     decode<tolvarine::ByteBuffer>, &tolvarine::lzfseDecodeToBuffer,
                                     input.plain, stream);
        // The generated text passes a reference size of 0 here, which leaves out the comparison
        // counters.
        benchmark::RegisterBenchmark(("LzfseEncode/" + input.name).c_str(), encode, input.plain,
                                     input.reference.size());
    }
    Bytes zlibStream = tolvarine::compressBuffer(tolvarine::CompressionAlgorithm::Zlib, text).value();
    benchmark::RegisterBenchmark("ZlibDecode/source-text-4MB", zlibDecode, text, zlibStream);

    // Benchmarks must be registered before the run starts. The vectors are read and the streams
    // made before the command line is parsed, so even a run filtered to one benchmark needs every
    // .bin file.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
