// Media and store work at the sizes programs reach: a 2,000-row PDF table laid out and saved, the text
// of a 300-page document read back, the events of a calendar of 10,000 events in a window; every pixel of
// a 640 x 480 picture filled one by one, blur and bloom of 4000 x 3000, a minute of synthesized sound
// rendered offline, and 10,000 lines of Markdown converted; Contacts.All, Search and Count over 10,000
// cards.
#include "language/run/RunPipeline.h"
#include "language/tree/RunHost.h"
#include "stdlib/StandardModules.h"
#include "stdlib/core/PictureHandle.h"
#include "stdlib/media/MarkdownConverter.h"
#include "stdlib/media/PdfDocument.h"
#include "stdlib/media/PictureFilters.h"
#include "stdlib/media/SynthEngine.h"
#include "stdlib/net/CalendarStore.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace tolvarine {
namespace {

// Measures document, calendar, picture, sound, Markdown and contact work with Google Benchmark,
// one function per workload. Only the loop over the benchmark state is timed, so input prepared
// before it and clean-up after it stay out of the figures, while whatever a loop body constructs
// is part of them. The workloads that need files get a fresh folder under /tmp here and delete it
// after their loop. Results go through DoNotOptimize so that the compiler can't drop the work.
// main sets up Qt first and then runs the registered functions.
std::filesystem::path scratchFolder() {
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal. The returned path copies the name before the array goes
    // away.
    char pattern[] = "/tmp/tolvarine-bench-XXXXXX";
    return mkdtemp(pattern);
}

void PdfTableOf2000RowsSaved(benchmark::State& state) {
    const std::filesystem::path folder = scratchFolder();
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 2000; ++i)
        rows.push_back({"Row " + std::to_string(i), std::to_string(i * 17), "Some text"});
    for (auto _ : state) {
        // Built anew in each pass, because laying out the 50 pages is part of what is timed. Each
        // pass saves over the same table.pdf.
        PdfDocument document;
        // 40 rows to a page.
        for (std::size_t first = 0; first < rows.size(); first += 40) {
            document.beginPage(595, 842);
            // The upper bound is clipped to the row count. With 2000 rows the last page takes 1960
            // to 2000 exactly; a count that isn't a multiple of 40 would otherwise run past the
            // end.
            document.drawTable(
                {rows.begin() + long(first), rows.begin() + long(std::min(first + 40, rows.size()))}, 40, 40);
        }
        // The save runs only if finish() gives true.
        benchmark::DoNotOptimize(document.finish() && document.save(folder / "table.pdf"));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(PdfTableOf2000RowsSaved)->Unit(benchmark::kMillisecond);

void PdfTextOf300Pages(benchmark::State& state) {
    PdfDocument document;
    for (int page = 0; page < 300; ++page) {
        document.beginPage(595, 842);
        for (int line = 0; line < 40; ++line)
            document.drawText("Page " + std::to_string(page) + " line " + std::to_string(line) +
                                  " of the report",
                              40, 40 + line * 18);
    }
    // Finished before the loop, so that reading the text back is timed without the drawing of the
    // 12,000 lines.
    document.finish();
    for (auto _ : state)
        benchmark::DoNotOptimize(document.text());
}
BENCHMARK(PdfTextOf300Pages)->Unit(benchmark::kMillisecond);

void CalendarEventsOf10000(benchmark::State& state) {
    const std::filesystem::path folder = scratchFolder();
    {
        // The inner block closes the stream, which flushes the calendar to disk before the store
        // is opened on the folder.
        std::ofstream out(folder / "Calendar.ics");
        out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Calendar\r\n";
        for (int i = 0; i < 10000; ++i) {
            // Days stop at 28, so every date exists in every month. For i = 59 this gives day 4,
            // month 3, hour 17, written as 20250304T170000.
            const int day = 1 + i % 28, month = 1 + (i / 28) % 12, hour = 8 + i % 10;
            char start[32];
            std::snprintf(start, sizeof start, "2025%02d%02dT%02d0000", month, day, hour);
            out << "BEGIN:VEVENT\r\nUID:e" << i << "\r\nSUMMARY:Meeting " << i << "\r\nDTSTART:" << start
                << "\r\nDURATION:PT1H\r\nLOCATION:Room " << i % 7 << "\r\nEND:VEVENT\r\n";
        }
        out << "END:VCALENDAR\r\n";
    }
    const CalendarStore store(folder);
    // The events fill the months in runs of 28, and March comes round 30 times, so 840 of the
    // 10,000 start in this window.
    const std::time_t from = *parseCalendarDate("2025-03-01"), to = *parseCalendarDate("2025-04-01");
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(store.events(from, to, error));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(CalendarEventsOf10000)->Unit(benchmark::kMillisecond);

void FillRectangleOnEveryPixel(benchmark::State& state) {
    for (auto _ : state) {
        PictureHandle picture(640, 480, false);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                picture.fillRect(x, y, 1, 1);
        // constBits() reads the pixels without detaching, so no copy of the image is added to the
        // time.
        benchmark::DoNotOptimize(picture.image.constBits());
    }
}
BENCHMARK(FillRectangleOnEveryPixel)->Unit(benchmark::kMillisecond);

void FilterOf4000By3000(benchmark::State& state, const char* name, double amount) {
    QImage image(4000, 3000, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(120, 80, 200));
    // A bright square of 1000 x 1000 on a darker ground gives the filters edges to work on. Its
    // colour is opaque, so the premultiplied value equals the plain one.
    for (int y = 1000; y < 2000; ++y)
        for (int x = 1500; x < 2500; ++x)
            image.setPixel(x, y, qRgb(250, 250, 240));
    for (auto _ : state)
        benchmark::DoNotOptimize(applyPictureFilter(image, name, amount));
}
BENCHMARK_CAPTURE(FilterOf4000By3000, blur, "blur", 10.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilterOf4000By3000, bloom, "bloom", 0.5)->Unit(benchmark::kMillisecond);

// A minute of chords rendered offline; the counter is how many times faster than real time.
void SynthMinuteOffline(benchmark::State& state) {
    for (auto _ : state) {
        SynthState synth(44100);
        // Recording has to be on before the first samples are rendered, since takeRecording()
        // collects them at the end.
        synth.startRecording();
        for (int second = 0; second < 60; ++second) {
            synth.startNote({261.63, 329.63, 392.0}, 1.0);
            // 44,100 samples at a rate of 44,100 are one second, so 60 rounds make the minute that
            // the counter below assumes.
            synth.renderSamples(44100);
        }
        benchmark::DoNotOptimize(synth.takeRecording());
    }
    // kIsRate divides the total by the elapsed time: 100 passes in 2 seconds give 6000 / 2 = 3000.
    state.counters["x real time"] =
        benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SynthMinuteOffline)->Unit(benchmark::kMillisecond);

void MarkdownOf10000Lines(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        // Five kinds of line take turns, 2000 of each, and the blank one separates a group from
        // the next heading.
        switch (i % 5) {
        case 0:
            text += "## Section " + std::to_string(i) + "\n";
            break;
        case 1:
            text += "Some **bold** and *italic* text with `code` and a [link](https://example.org/).\n";
            break;
        case 2:
            text += "- a list item " + std::to_string(i) + "\n";
            break;
        case 3:
            text += "| a | b |\n";
            break;
        default:
            text += "\n";
            break;
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(markdownToHTML(text));
}
BENCHMARK(MarkdownOf10000Lines)->Unit(benchmark::kMillisecond);

// A host that lets programs reach a contact folder of the benchmark's.
class StoreHost : public RunHost {
public:
    explicit StoreHost(std::filesystem::path folder) : folder(std::move(folder)) {}
    std::optional<std::string> setting(RunSetting which) const override {
        if (which == RunSetting::contactsFolder) return folder.string();
        return std::nullopt;
    }
    bool personalDataAccess(PersonalData) override { return true; }

private:
    std::filesystem::path folder;
};

void ContactsOf10000(benchmark::State& state, const char* program) {
    const std::filesystem::path folder = scratchFolder();
    // Each stream is a temporary that closes at the end of its statement, so only one file is open
    // at a time. Family names repeat after 500, which puts 20 cards under each.
    for (int i = 0; i < 10000; ++i)
        std::ofstream(folder / ("c" + std::to_string(i) + ".vcf"))
            << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c" << i << "\r\nN:Family" << i % 500 << ";Given" << i
            << ";;;\r\nFN:Given" << i << " Family" << i % 500 << "\r\nEMAIL;TYPE=WORK:person" << i
            << "@example.org\r\nTEL;TYPE=CELL:+41 79 " << 1000000 + i << "\r\nEND:VCARD\r\n";
    // The request holds only a pointer to the host, so the host is declared outside the loop and
    // outlives every run.
    StoreHost host(folder);
    for (auto _ : state) {
        RunRequest request;
        request.source = program;
        // Printed text is discarded and input is always empty, so no terminal work enters the
        // time.
        request.output = [](const std::string&) {};
        request.input = [](const std::string&) { return std::string(); };
        request.registerModules = registerStandardModules;
        request.host = &host;
        benchmark::DoNotOptimize(runProgram(request));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK_CAPTURE(ContactsOf10000, all, "Print Contacts.All().Count")->Unit(benchmark::kMillisecond);
// Ignoring case, 111 given names begin with this text: 12, 120 to 129 and 1200 to 1299.
BENCHMARK_CAPTURE(ContactsOf10000, search, "Print Contacts.Search(\"given12\").Count")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContactsOf10000, count, "Print Contacts.Count()")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tolvarine

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform when constructed. The
    // final 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt takes its own options out of argc and argv first, and the benchmark library then parses
    // what is left.
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
