/*
 * Answers a program's questions about the machine by reading small kernel text files, statvfs and
 * Qt's screen list at the time of the call. Each function takes its root folders from the run's
 * host, parses what it finds with the shared helpers and packs the result into an object, a number
 * or a text. Facts that cannot be read become zero, an empty text, "Unknown" or Nil, while a
 * DiskFor argument that is not text raises an error. Nothing is cached between calls. The function
 * table at the end ties these functions to the names under which the module offers them.
 */
#include "stdlib/core/HardwareModule.h"

#include "language/values/MainThread.h"
#include "platform/WholeFile.h"
#include "stdlib/core/ModuleSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sys/statvfs.h>
#include <utility>
#include <vector>

namespace tolvarine {

namespace {

// Where the kernel's facts are read: the host's settings (tests point them at fixture trees), else the
// kernel's own trees.
struct HardwareSources {
    std::filesystem::path proc;
    std::filesystem::path sys;
};

// Looked up anew for each call, so the roots follow the settings of the interpreter that asks.
HardwareSources sources(const Interpreter& interpreter) {
    const RunHost& host = interpreter.host();
    return {host.settingOr(RunSetting::hardwareProcRoot, "/proc"),
            host.settingOr(RunSetting::hardwareSysRoot, "/sys")};
}

// Strips blanks and line ends from both ends and keeps those inside; a text of blanks alone
// becomes empty.
std::string trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// A one-line sysfs attribute without its line end.
std::optional<std::string> readAttribute(const std::filesystem::path& path) {
    // An unreadable file gives none, while a file that is there but blank gives an empty text.
    // Callers compare the result with exact words such as "Battery", which the trailing newline
    // would spoil.
    std::optional<std::string> text = readWholeFile(path);
    if (!text) return std::nullopt;
    return trimmed(*text);
}

// A missing file and a text that is not an integer both give none, so callers choose one default
// for both.
std::optional<std::int64_t> readInteger(const std::filesystem::path& path) {
    std::optional<std::string> text = readAttribute(path);
    return text ? parseIntegerText(*text) : std::nullopt;
}

// "key : value" lines (/proc/cpuinfo, /proc/meminfo), in order.
std::vector<std::pair<std::string, std::string>> keyedLines(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> lines;
    while (!text.empty()) {
        // Without a final newline the rest of the text is the last line, and the view is then
        // emptied to end the loop.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Splits at the first colon, so a value may hold more of them. Lines without a colon are
        // dropped, including the blank ones between processors in cpuinfo; repeated keys are kept,
        // which lets cpu count processors.
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            lines.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return lines;
}

// Text as it came, with invalid UTF-8 replaced by the replacement character.
std::string validText(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdString();
}

// To the nearest 1/`steps` (tenths: 10), halves away from zero.
double rounded(double value, double steps) {
    // With 10 steps, 12.34 becomes 123.4, rounds to 123 and gives 12.3.
    return std::round(value * steps) / steps;
}

// Builds an instance of the named class whose properties are set in the order listed.
TolvarineValue resultObject(const char* className,
                            std::initializer_list<std::pair<const char*, TolvarineValue>> properties) {
    InstanceRef object = TolvarineInstance::make(className);
    for (const auto& [name, value] : properties)
        object->properties.set(name, value);
    return TolvarineValue::makeObject(std::move(object));
}

// Distinct cores: (package, core) pairs from the kernel's CPU topology, else from /proc/cpuinfo.
std::int64_t physicalCores(const HardwareSources& where,
                           const std::vector<std::pair<std::string, std::string>>& cpuinfo) {
    // Threads that share a core report the same pair, and the set merges them: 8 logical
    // processors with two threads per core leave 4 entries. The package is part of the pair
    // because core numbers can repeat in another package.
    std::set<std::pair<std::int64_t, std::int64_t>> cores;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception, and the count falls through to cpuinfo.
    for (const auto& entry : std::filesystem::directory_iterator(where.sys / "devices/system/cpu", ec)) {
        const std::string name = entry.path().filename().string();
        // Keeps "cpu0" or "cpu12" and skips neighbours such as "cpufreq" and "cpuidle", whose rest
        // is not a number.
        if (name.size() < 4 || !name.starts_with("cpu") || !parseIntegerText(name.substr(3))) continue;
        std::optional<std::int64_t> package = readInteger(entry.path() / "topology/physical_package_id");
        std::optional<std::int64_t> core = readInteger(entry.path() / "topology/core_id");
        if (package && core) cores.emplace(*package, *core);
    }
    if (!cores.empty()) return std::int64_t(cores.size());
    // In cpuinfo the "physical id" line of a processor comes before its "core id", so the package
    // last seen belongs to the core being added. The order of the lines therefore matters here.
    std::int64_t package = 0;
    for (const auto& [key, value] : cpuinfo) {
        if (key == "physical id") package = parseIntegerText(value).value_or(0);
        if (key == "core id") cores.emplace(package, parseIntegerText(value).value_or(0));
    }
    // Zero means that neither source described any cores; cpu then falls back to the logical
    // count.
    return std::int64_t(cores.size());
}

TolvarineValue cpu(Arguments, Interpreter& interpreter) {
    const HardwareSources where = sources(interpreter);
    const auto cpuinfo = keyedLines(readWholeFile(where.proc / "cpuinfo").value_or(""));
    std::string model;
    // x86 names the processor "model name"; other architectures use "Processor" or "cpu".
    for (const char* key : {"model name", "Processor", "cpu"}) {
        auto found =
            std::find_if(cpuinfo.begin(), cpuinfo.end(), [&](const auto& kv) { return kv.first == key; });
        if (found != cpuinfo.end()) {
            model = validText(found->second);
            break;
        }
    }
    // Counts keys spelled exactly "processor", one for each logical processor; the capitalised
    // "Processor" looked up above is a different key and does not count.
    const auto logical = std::int64_t(std::count_if(cpuinfo.begin(), cpuinfo.end(),
                                                    [](const auto& kv) { return kv.first == "processor"; }));
    std::int64_t physical = physicalCores(where, cpuinfo);
    // Without topology every logical processor is a core of its own; processors switched off may still
    // show in the topology but are no logical processors now.
    if (physical == 0 || (logical > 0 && physical > logical)) physical = logical;
    return resultObject("CPU", {{"Model", TolvarineValue::makeText(std::move(model))},
                                {"Cores", TolvarineValue::makeInteger(logical)},
                                {"PhysicalCores", TolvarineValue::makeInteger(physical)}});
}

TolvarineValue memory(Arguments, Interpreter& interpreter) {
    // Amounts by key, in KiB as the kernel gives them. Looking up an absent key with [] adds it as
    // 0, so missing lines count as nothing.
    std::map<std::string, std::int64_t> kib;
    for (const auto& [key, value] :
         keyedLines(readWholeFile(sources(interpreter).proc / "meminfo").value_or(""))) {
        // Drops the unit: "16384000 kB" is read as 16384000. A value without a unit has no blank
        // and is taken whole.
        const std::size_t unit = value.find(' ');
        if (std::optional<std::int64_t> amount = parseIntegerText(value.substr(0, unit))) kib[key] = *amount;
    }
    // KiB to MiB in whole numbers: 16384000 becomes 16000.
    const std::int64_t total = kib["MemTotal"] / 1024;
    std::int64_t available = 0;
    if (auto found = kib.find("MemAvailable"); found != kib.end())
        available = found->second / 1024;
    else if (kib.contains("MemFree")) // kernels before 3.14
        available = (kib["MemFree"] + kib["Buffers"] + kib["Cached"]) / 1024;
    const std::int64_t used = total - available;
    // The share of memory in use, to two decimals: 10000 of 16000 MiB is 0.625 and gives 0.63. An
    // unknown total would divide by zero, so it gives 0.
    const double pressure = total < 1 ? 0.0 : rounded(double(used) / double(total), 100);
    return resultObject("Memory", {{"Total", TolvarineValue::makeInteger(total)},
                                   {"Available", TolvarineValue::makeInteger(available)},
                                   {"Used", TolvarineValue::makeInteger(used)},
                                   {"Pressure", TolvarineValue::makeDouble(pressure)}});
}

std::vector<std::filesystem::path> powerSupplies(const HardwareSources& where) {
    std::vector<std::filesystem::path> supplies;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(where.sys / "class/power_supply", ec))
        supplies.push_back(entry.path());
    // Directory order is unspecified. Sorting makes battery pick the same supply each time, BAT0
    // before BAT1.
    std::sort(supplies.begin(), supplies.end());
    return supplies;
}

TolvarineValue battery(Arguments, Interpreter& interpreter) {
    const std::vector<std::filesystem::path> supplies = powerSupplies(sources(interpreter));
    // The machine's own battery: batteries of attached devices (mice, headsets) have the scope "Device".
    auto found = std::find_if(supplies.begin(), supplies.end(), [](const std::filesystem::path& supply) {
        // A battery without a scope file passes too, because a missing attribute differs from
        // "Device".
        return readAttribute(supply / "type") == "Battery" && readAttribute(supply / "scope") != "Device";
    });
    // The empty value is Nil, which tells a machine without a battery from one whose battery is at
    // level 0.
    if (found == supplies.end()) return {};
    const std::filesystem::path& supply = *found;

    std::int64_t level = 0;
    // The kernel's own percentage is preferred; the level is worked out from amounts only when it
    // cannot be read.
    if (std::optional<std::int64_t> percent = readInteger(supply / "capacity")) {
        level = *percent;
    } else {
        std::optional<std::int64_t> current = readInteger(supply / "energy_now");
        std::optional<std::int64_t> maximum = readInteger(supply / "energy_full");
        // Some batteries report charge instead of energy. Both figures are replaced together, so
        // that an energy amount is never divided by a charge amount.
        if (!current && !maximum) {
            current = readInteger(supply / "charge_now");
            maximum = readInteger(supply / "charge_full");
        }
        const std::int64_t max = maximum.value_or(100);
        // Multiplied before dividing, since whole-number division would otherwise lose the
        // fraction: 30000000 of 45000000 gives 66. A maximum below 1 gives 0 instead of a division
        // by zero.
        level = max < 1 ? 0 : current.value_or(0) * 100 / max;
    }
    const std::string status = readAttribute(supply / "status").value_or("");
    // On mains when a mains supply says so; without one, a battery that charges or is kept full is on it.
    std::optional<bool> mainsOnline;
    for (const std::filesystem::path& other : supplies) {
        if (readAttribute(other / "type") != "Mains") continue;
        // One mains supply online is enough, whatever the others say. The optional stays empty
        // when there is no mains supply at all, and only then does the battery's status decide.
        mainsOnline = mainsOnline.value_or(false) || readInteger(other / "online").value_or(0) == 1;
    }
    const bool onMains =
        mainsOnline.value_or(status == "Charging" || status == "Full" || status == "Not charging");
    // IsCharging and PowerSource can differ: a full battery on mains gives False and "AC Power". A
    // missing cycle count reads as 0.
    return resultObject(
        "Battery",
        {{"Level", TolvarineValue::makeInteger(level)},
         {"IsCharging", TolvarineValue::makeBoolean(status == "Charging")},
         {"PowerSource", TolvarineValue::makeText(onMains ? "AC Power" : "Battery")},
         {"CycleCount", TolvarineValue::makeInteger(readInteger(supply / "cycle_count").value_or(0))}});
}

TolvarineValue diskObject(const std::filesystem::path& path) {
    double total = 0, free = 0;
    // The word struct is needed because the function statvfs has the same name as the type.
    struct statvfs info {};
    // On failure, such as a path that does not exist, the sizes stay 0 and the object is still
    // returned.
    if (statvfs(path.c_str(), &info) == 0) {
        // Block counts are in units of f_frsize, not f_bsize. Multiplying as doubles avoids
        // integer overflow on large file systems.
        total = double(info.f_blocks) * double(info.f_frsize);
        // f_bavail leaves out blocks reserved for privileged users, so those count as used: of 100
        // GiB with 55 available and 5 reserved, 45 are used.
        free = double(info.f_bavail) * double(info.f_frsize);
    }
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    // Each figure is rounded on its own, so Free and Used may not add up to Total: 10 GiB with
    // 4.25 free gives 4.3 and 5.8.
    return resultObject("Disk", {{"Total", TolvarineValue::makeDouble(rounded(total / kGiB, 10))},
                                 {"Free", TolvarineValue::makeDouble(rounded(free / kGiB, 10))},
                                 {"Used", TolvarineValue::makeDouble(rounded((total - free) / kGiB, 10))}});
}

TolvarineValue disk(Arguments, Interpreter&) {
    return diskObject("/");
}

TolvarineValue diskFor(Arguments args, Interpreter& interpreter) {
    // Checked before textValue is called, so that another type is reported as an error of this
    // function.
    if (!args[0].isText()) throw TolvarineError::runtimeError("Hardware.DiskFor() expects a String path", 0);
    return diskObject(resolveProgramPath(interpreter, expandHomeFolder(args[0].textValue())));
}

TolvarineValue uptime(Arguments, Interpreter& interpreter) {
    const std::string text = readWholeFile(sources(interpreter).proc / "uptime").value_or("");
    // The file holds two numbers, the uptime and the processors' idle time; only the part before
    // the blank is wanted. A missing or unreadable number gives 0.
    return TolvarineValue::makeDouble(parseDoubleText(text.substr(0, text.find(' '))).value_or(0.0));
}

// The worst state over the thermal zones, judged by the trip points each zone has reached: passive
// cooling means "Fair", hot "Serious", critical "Critical". Fan ("active") trips are normal operation.
TolvarineValue thermalState(Arguments, Interpreter& interpreter) {
    // Ordered by severity, so that the index can be compared and the worst state found with max.
    static const char* const kStates[] = {"Nominal", "Fair", "Serious", "Critical"};
    // Stays -1, later "Unknown", until some zone yields a temperature.
    int state = -1;
    std::error_code ec;
    for (const auto& zone :
         std::filesystem::directory_iterator(sources(interpreter).sys / "class/thermal", ec)) {
        if (!zone.path().filename().string().starts_with("thermal_zone")) continue;
        std::optional<std::int64_t> temperature = readInteger(zone.path() / "temp");
        if (!temperature) continue;
        state = std::max(state, 0);
        // Trip points are numbered from 0, and the first number without a type file ends the list.
        for (int trip = 0;; ++trip) {
            const std::string prefix = "trip_point_" + std::to_string(trip);
            std::optional<std::string> type = readAttribute(zone.path() / (prefix + "_type"));
            if (!type) break;
            std::optional<std::int64_t> limit = readInteger(zone.path() / (prefix + "_temp"));
            // Both values are in thousandths of a degree Celsius, so they compare directly. At
            // 85000, a passive trip at 80000 counts and a critical one at 100000 does not, which
            // gives "Fair". Trips without a positive limit are passed over, and the search goes on
            // with the next number.
            if (!limit || *limit <= 0 || *temperature < *limit) continue;
            if (*type == "passive") state = std::max(state, 1);
            if (*type == "hot") state = std::max(state, 2);
            if (*type == "critical") state = std::max(state, 3);
        }
    }
    return TolvarineValue::makeText(state < 0 ? "Unknown" : kStates[state]);
}

TolvarineValue macModel(Arguments, Interpreter& interpreter) {
    const HardwareSources where = sources(interpreter);
    // PCs describe themselves in their firmware tables; boards without them in the device tree.
    for (const auto& path :
         {where.sys / "class/dmi/id/product_name", where.sys / "firmware/devicetree/base/model"}) {
        if (std::optional<std::string> text = readWholeFile(path)) {
            // Device tree texts end in a NUL byte, which trimming would leave in place, so the
            // text is cut there first. Without a NUL the whole text is kept.
            const std::string name = trimmed(std::string_view(*text).substr(0, text->find('\0')));
            // A blank name does not end the search; the next source is tried.
            if (!name.empty()) return TolvarineValue::makeText(validText(name));
        }
    }
    return TolvarineValue::makeText("");
}

TolvarineValue displays(Arguments, Interpreter& interpreter) {
    // Plain data carried from the main thread to the run thread, which builds the language objects
    // afterwards.
    struct Screen {
        QString name;
        std::int64_t width, height;
        double scale;
    };
    std::vector<Screen> screens;
    // Qt's screens are to be read on the main thread. The block may fill a local vector by
    // reference because this call waits for it to finish.
    runOnMainAndWait(interpreter, [&] {
        // Without a GUI application there are no screens to ask for, and the result is an empty
        // array.
        if (!qGuiApp) return;
        for (QScreen* screen : QGuiApplication::screens()) {
            const double scale = screen->devicePixelRatio();
            const QRect frame = screen->geometry();
            // Qt gives the geometry in device-independent pixels, so it is scaled to physical
            // ones: 1920 by 1080 at a scale of 2 becomes 3840 by 2160. Fractions are cut off.
            screens.push_back({screen->name(), std::int64_t(frame.width() * scale),
                               std::int64_t(frame.height() * scale), scale});
        }
    });
    std::vector<TolvarineValue> objects;
    for (const Screen& screen : screens)
        objects.push_back(
            resultObject("Display", {{"Name", TolvarineValue::makeText(screen.name.toStdString())},
                                     {"Width", TolvarineValue::makeInteger(screen.width)},
                                     {"Height", TolvarineValue::makeInteger(screen.height)},
                                     {"ScaleFactor", TolvarineValue::makeDouble(screen.scale)}}));
    return TolvarineValue::makeArray(std::move(objects));
}

// Name, argument count and function. DiskFor reads its first argument without checking that there
// is one, so it relies on the count of 1 given here.
const ModuleFunction kHardwareFunctions[] = {
    {"CPU", 0, cpu},                   // CPU object: Model, Cores, PhysicalCores
    {"Memory", 0, memory},             // Memory object: Total, Available, Used (MiB), Pressure (fraction)
    {"Battery", 0, battery},           // Battery object, or Nil without a battery
    {"Disk", 0, disk},                 // Disk object of "/": Total, Free, Used (GiB)
    {"DiskFor", 1, diskFor},           // Disk object of the file system holding a path
    {"Uptime", 0, uptime},             // seconds since the system started
    {"ThermalState", 0, thermalState}, // "Nominal", "Fair", "Serious", "Critical" or "Unknown"
    {"MacModel", 0, macModel},         // the machine's model name
    {"Displays", 0, displays},         // Display objects: Name, Width, Height, ScaleFactor
};

} // namespace

void registerHardwareModule(Interpreter& interpreter) {
    bindModule(interpreter, "Hardware", makeModuleObject("Hardware", kHardwareFunctions));
}

} // namespace tolvarine
