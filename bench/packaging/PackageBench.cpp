// Packages of a 50 MB project of 2,000 files: export, and load with unpacking; the manifest of a 400 MB
// package. Targets: export <= 1.5 s, load and unpack <= 0.6 s, peak memory <= 4x the project (the
// "peak_rss_mb" counter, with the project's size beside it; "load_peak_added_mb" is what loading adds),
// readManifest <= 5 ms.

#include "ide/state/PackagePassphrase.h"
#include "packaging/PackageExporter.h"
#include "packaging/PackageLoader.h"
#include "platform/Random.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tolvarine;

namespace {

constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = 25'000; // 2,000 x 25 kB = 50 MB

fs::path benchFolder() {
    static const fs::path folder =
        fs::temp_directory_path() / ("tolvarine-package-bench-" + std::to_string(::getpid()));
    return folder;
}

// Half of each file random, half text, in 40 folders: neither all compressible nor all noise.
const fs::path& project() {
    static const fs::path folder = [] {
        const fs::path p = benchFolder() / "Project";
        for (int i = 0; i < kFiles; ++i) {
            const fs::path file =
                p / ("folder" + std::to_string(i % 40)) / ("file" + std::to_string(i) + ".dat");
            fs::create_directories(file.parent_path());
            Bytes data = secureRandomBytes(kFileSize / 2).value();
            for (std::size_t k = data.size(); k < kFileSize; ++k)
                data.push_back(std::uint8_t("Print \"line\"\n"[k % 13]));
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        }
        std::ofstream(p / "Main.code") << "Print 1\n";
        return p;
    }();
    return folder;
}

double peakRssMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"); 0 where the kernel keeps none.
double statusMb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

// Sets the kernel's high-water mark of the resident size to what is resident now.
void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

TAppExporter::ExportRequest request() {
    TAppExporter::ExportRequest r;
    r.projectFolder = project();
    r.destination = benchFolder() / "Project.tApp";
    r.name = "Bench";
    r.version = "1.0";
    r.createdAt = "2026-01-01 00:00:00";
    r.passphrase = std::string(kDefaultPackagePassphrase);
    return r;
}

void BM_Export(benchmark::State& state) {
    const auto r = request();
    for (auto _ : state)
        if (TAppExporter::exportPackage(r)) state.SkipWithError("export failed");
    state.counters["project_mb"] = double(kFiles) * kFileSize / 1e6;
    state.counters["peak_rss_mb"] = peakRssMb();
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadAndUnpack(benchmark::State& state) {
    const auto r = request();
    if (TAppExporter::exportPackage(r)) state.SkipWithError("export failed");
    // What loading itself adds at its peak to what the process held before it.
    resetPeakRss();
    const double residentBefore = statusMb("VmRSS");
    for (auto _ : state) {
        auto loaded = TAppLoader::load(r.destination, kDefaultPackagePassphrase);
        if (!loaded.ok()) state.SkipWithError("load failed");
        const fs::path out = benchFolder() / "out";
        fs::create_directories(out);
        if (TAppLoader::unpackFiles(*loaded.app, out)) state.SkipWithError("unpack failed");
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    state.counters["peak_rss_mb"] = peakRssMb();
    state.counters["load_peak_added_mb"] = statusMb("VmHWM") - residentBefore;
}
BENCHMARK(BM_LoadAndUnpack)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadManifestOf400MB(benchmark::State& state) {
    const auto r = request();
    if (TAppExporter::exportPackage(r)) state.SkipWithError("export failed");
    const fs::path large = benchFolder() / "Large.tApp";
    fs::copy_file(r.destination, large, fs::copy_options::overwrite_existing);
    fs::resize_file(large, 400'000'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(TAppLoader::readManifest(large));
}
BENCHMARK(BM_ReadManifestOf400MB)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ignored;
    fs::remove_all(benchFolder(), ignored);
    return 0;
}
