// The Hardware module against fixture /proc and /sys trees: what each kernel file gives, and the neutral
// answers when a source is missing.
#include "ModuleRun.h"
#include "TestRunHost.h"
#include "stdlib/core/HardwareModule.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tolvarine {
namespace {

using testing::runWithModules;

// Each test starts with empty proc and sys folders, so whatever it does not write counts as a
// missing source. The module reads this tree because the host's settings name it as the root of
// both.
class HardwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes that run side by side out of each
        // other's trees. Removing the folder first clears what an earlier run with the same id may
        // have left when it ended before TearDown.
        root = std::filesystem::temp_directory_path() /
               ("tolvarine-hardware-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "proc");
        std::filesystem::create_directories(root / "sys");
        host.settings[RunSetting::hardwareProcRoot] = (root / "proc").string();
        host.settings[RunSetting::hardwareSysRoot] = (root / "sys").string();
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // The path is relative to root and must not begin with a slash, since joining an absolute path
    // would drop root. A second write to the same path replaces the contents, which the tests use
    // to change a value between two runs. The temporary stream closes at the end of its statement,
    // so the file is complete before a program reads it.
    void write(const std::string& path, const std::string& contents) {
        const std::filesystem::path file = root / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << contents;
    }

    // The program's output with the fixture tree in place.
    std::string run(const std::string& program) {
        // Each call is a new program on the same tree and host, so a file changed between two
        // calls has to show in the second one's output.
        testing::ModuleRunOptions options;
        options.host = &host;
        return runWithModules(program, options).output;
    }

    std::filesystem::path root;
    // Runs take the host by pointer; as a member it outlives each run of the test.
    TestRunHost host;
};

TEST_F(HardwareTest, ProcessorFromCpuinfoAndTopology) {
    std::string cpuinfo;
    // Core ids run 0, 1, 0, 1, all in package 0: four logical processors, but only two different
    // cores, hence 4 and 2.
    for (int i = 0; i < 4; ++i)
        cpuinfo += "processor\t: " + std::to_string(i) +
                   "\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz\n"
                   "physical id\t: 0\ncore id\t\t: " +
                   std::to_string(i % 2) + "\n\n";
    write("proc/cpuinfo", cpuinfo);
    const char* program =
        "Var c As Object = Hardware.CPU()\nPrint c.Model\nPrint c.Cores\nPrint c.PhysicalCores\n";
    // Without a topology tree the core ids of /proc/cpuinfo count.
    EXPECT_EQ(run(program), "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz\n4\n2\n");
    // The kernel's topology wins where it exists: here two packages of two cores each.
    for (int i = 0; i < 4; ++i) {
        // Packages run 0, 0, 1, 1 and core ids 0, 1, 0, 1, which makes four different pairs.
        // Counting core ids without their package would still give 2, the same answer as
        // /proc/cpuinfo, so the expected 4 tells the two sources and the two ways of counting
        // apart.
        const std::string cpu = "sys/devices/system/cpu/cpu" + std::to_string(i) + "/topology/";
        write(cpu + "physical_package_id", std::to_string(i / 2) + "\n");
        write(cpu + "core_id", std::to_string(i % 2) + "\n");
    }
    // The cpufreq folder's name begins with cpu too but has no number after it; it must not count
    // as a fifth processor.
    write("sys/devices/system/cpu/cpufreq/boost", "1\n");
    EXPECT_EQ(run(program), "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz\n4\n4\n");
}

TEST_F(HardwareTest, ProcessorOfABoardWithoutModelNameOrCoreIds) {
    // The last block has no processor line and so must not count as a third processor. Its Model
    // line names the board, not the processor, so the model stays empty. Without core ids each
    // logical processor counts as a core of its own: 2 and 2.
    write("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 108.00\n\nprocessor\t: 1\nBogoMIPS\t: 108.00\n\n"
                          "Hardware\t: BCM2835\nModel\t\t: Raspberry Pi 4 Model B Rev 1.4\n");
    EXPECT_EQ(run("Var c As Object = Hardware.CPU()\nPrint \"[\" + c.Model + \"]\"\nPrint c.Cores\nPrint "
                  "c.PhysicalCores\n"),
              "[]\n2\n2\n");
}

TEST_F(HardwareTest, MissingProcessorInformationGivesNeutralValues) {
    // The tree is empty here, so even the missing cpuinfo has to give an object with readable
    // properties rather than an error.
    EXPECT_EQ(run("Var c As Object = Hardware.CPU()\nPrint \"[\" + c.Model + \"]\"\nPrint c.Cores\nPrint "
                  "c.PhysicalCores\n"),
              "[]\n0\n0\n");
}

TEST_F(HardwareTest, MemoryInMebibytesWithPressureAsAFraction) {
    // The file counts in kB, the module in units of 1024 kB: 16384000 / 1024 = 16000 and 6062080 /
    // 1024 = 5920. Used is the difference, 10080, and pressure 10080 / 16000 = 0.63. Free, buffers
    // and cached add up to 4200000 kB, about 4101, so 5920 can only come from MemAvailable.
    write("proc/meminfo",
          "MemTotal:       16384000 kB\nMemFree:         1000000 kB\n"
          "MemAvailable:    6062080 kB\nBuffers:          200000 kB\nCached:          3000000 kB\n");
    EXPECT_EQ(
        run("Var m As Object = Hardware.Memory()\nPrint m.Total\nPrint m.Available\nPrint m.Used\nPrint "
            "m.Pressure\n"),
        "16000\n5920\n10080\n0.63\n");
}

TEST_F(HardwareTest, MemoryOfOldKernelsAndOfNoKernelAtAll) {
    // Without MemAvailable the available memory is free + buffers + cached: 512000 + 102400 +
    // 409600 = 1024000 kB, or 1000. That is half of the 2000 in total, hence a pressure of 0.5.
    write("proc/meminfo", "MemTotal:        2048000 kB\nMemFree:          512000 kB\nBuffers:          "
                          "102400 kB\nCached:           409600 kB\n");
    const char* program =
        "Var m As Object = Hardware.Memory()\nPrint m.Total\nPrint m.Available\nPrint m.Used\n"
        "Print m.Pressure\n";
    EXPECT_EQ(run(program), "2000\n1000\n1000\n0.5\n");
    // With no file the total is 0, and pressure must come out as 0.0 instead of the result of a
    // division by zero.
    std::filesystem::remove(root / "proc/meminfo");
    EXPECT_EQ(run(program), "0\n0\n0\n0.0\n");
}

TEST_F(HardwareTest, NoBatteryGivesNil) {
    EXPECT_EQ(run("Print IsNil(Hardware.Battery())\n"), "True\n");
    // A desktop's mains supply and a wireless mouse's battery are not the machine's battery.
    write("sys/class/power_supply/AC/type", "Mains\n");
    write("sys/class/power_supply/AC/online", "1\n");
    write("sys/class/power_supply/hidpp_battery_0/type", "Battery\n");
    // The scope is what rules this battery out: its type and capacity alone would look like the
    // machine's own.
    write("sys/class/power_supply/hidpp_battery_0/scope", "Device\n");
    write("sys/class/power_supply/hidpp_battery_0/capacity", "80\n");
    EXPECT_EQ(run("Print IsNil(Hardware.Battery())\n"), "True\n");
}

TEST_F(HardwareTest, BatteryLevelStateAndCycles) {
    const char* program = "Var b As Object = Hardware.Battery()\nPrint TypeOf(b)\nPrint b.Level\nPrint "
                          "b.IsCharging\nPrint b.PowerSource\nPrint b.CycleCount\n";
    write("sys/class/power_supply/BAT0/type", "Battery\n");
    write("sys/class/power_supply/BAT0/status", "Discharging\n");
    // There is no capacity file yet, so the level comes from the charge: 45 of 90 is 50 percent.
    // The missing cycle count reads as 0, and without a mains supply the power source is the
    // battery.
    write("sys/class/power_supply/BAT0/charge_now", "45\n");
    write("sys/class/power_supply/BAT0/charge_full", "90\n");
    EXPECT_EQ(run(program), "Battery\n50\nFalse\nBattery\n0\n");

    // On mains and charging; the kernel's own percentage comes first.
    write("sys/class/power_supply/AC/type", "Mains\n");
    write("sys/class/power_supply/AC/online", "1\n");
    write("sys/class/power_supply/BAT0/status", "Charging\n");
    // The charge files still say 50 percent, so 77 shows which source wins.
    write("sys/class/power_supply/BAT0/capacity", "77\n");
    write("sys/class/power_supply/BAT0/cycle_count", "312\n");
    EXPECT_EQ(run(program), "Battery\n77\nTrue\nAC Power\n312\n");

    // Unplugged.
    write("sys/class/power_supply/AC/online", "0\n");
    // The mains supply is still in the tree, only with online at 0, so its mere presence must not
    // count as AC power. Level and cycle count keep their values.
    write("sys/class/power_supply/BAT0/status", "Discharging\n");
    EXPECT_EQ(run(program), "Battery\n77\nFalse\nBattery\n312\n");
}

TEST_F(HardwareTest, BatteryLevelWithoutOrWithAZeroMaximum) {
    const char* program = "Print Hardware.Battery().Level\n";
    write("sys/class/power_supply/BAT1/type", "Battery\n");
    // This battery reports energy instead of charge and is numbered 1, so neither the charge files
    // nor the name BAT0 may be taken for granted.
    write("sys/class/power_supply/BAT1/energy_now", "45\n");
    // Without a maximum the level is the current value itself.
    EXPECT_EQ(run(program), "45\n");
    // A maximum of zero must not be divided by; the level is then 0, not the 45 of a missing
    // maximum.
    write("sys/class/power_supply/BAT1/energy_full", "0\n");
    EXPECT_EQ(run(program), "0\n");
}

TEST_F(HardwareTest, ThermalStateFromTheTripPointsReached) {
    const char* program = "Print Hardware.ThermalState()\n";
    EXPECT_EQ(run(program), "Unknown\n");
    // Temperatures are in thousandths of a degree Celsius. At 45000 only the active trip point at
    // 40000 is reached. Later, 85000 passes the passive point at 80000 but not the hot one at
    // 95000, which gives Fair, and 96000 passes the hot one, which gives Serious.
    write("sys/class/thermal/thermal_zone0/temp", "45000\n");
    write("sys/class/thermal/thermal_zone0/trip_point_0_type", "active\n");
    write("sys/class/thermal/thermal_zone0/trip_point_0_temp", "40000\n");
    write("sys/class/thermal/thermal_zone0/trip_point_1_type", "passive\n");
    write("sys/class/thermal/thermal_zone0/trip_point_1_temp", "80000\n");
    write("sys/class/thermal/thermal_zone0/trip_point_2_type", "hot\n");
    write("sys/class/thermal/thermal_zone0/trip_point_2_temp", "95000\n");
    write("sys/class/thermal/thermal_zone0/trip_point_3_type", "critical\n");
    write("sys/class/thermal/thermal_zone0/trip_point_3_temp", "105000\n");
    // A running fan is normal operation.
    EXPECT_EQ(run(program), "Nominal\n");
    write("sys/class/thermal/thermal_zone0/temp", "85000\n");
    EXPECT_EQ(run(program), "Fair\n");
    write("sys/class/thermal/thermal_zone0/temp", "96000\n");
    EXPECT_EQ(run(program), "Serious\n");
    // Exactly the critical point's temperature: a trip point counts as reached when the zone
    // equals it, not only when it is above.
    write("sys/class/thermal/thermal_zone0/temp", "105000\n");
    EXPECT_EQ(run(program), "Critical\n");
    // The hottest zone decides.
    write("sys/class/thermal/thermal_zone0/temp", "30000\n");
    // Zone 0 is now below all its trip points and would give Nominal alone; zone 1 is past its hot
    // point at 98000, so the answer must come from zone 1.
    write("sys/class/thermal/thermal_zone1/temp", "99000\n");
    write("sys/class/thermal/thermal_zone1/trip_point_0_type", "hot\n");
    write("sys/class/thermal/thermal_zone1/trip_point_0_temp", "98000\n");
    EXPECT_EQ(run(program), "Serious\n");
}

TEST_F(HardwareTest, ModelFromFirmwareTablesOrTheDeviceTree) {
    const char* program = "Print \"[\" + Hardware.MacModel() + \"]\"\n";
    EXPECT_EQ(run(program), "[]\n");
    // The device tree ends its strings with a zero byte. The length of 31 keeps that byte after
    // the 30 characters of text, where a plain literal would lose it; the expected output shows
    // that it is removed.
    write("sys/firmware/devicetree/base/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    EXPECT_EQ(run(program), "[Raspberry Pi 4 Model B Rev 1.4]\n");
    // The device tree's model is still there, so the firmware table's name must win over it.
    write("sys/class/dmi/id/product_name", "ThinkPad X1 Carbon 6th\n");
    EXPECT_EQ(run(program), "[ThinkPad X1 Carbon 6th]\n");
    // Invalid bytes become replacement characters instead of corrupting the text.
    write("sys/class/dmi/id/product_name", "Box \xff\n");
    // The byte FF never occurs in valid UTF-8; it becomes U+FFFD, whose three UTF-8 bytes are EF
    // BF BD.
    EXPECT_EQ(run(program), "[Box \xEF\xBF\xBD]\n");
}

TEST_F(HardwareTest, UptimeInSeconds) {
    EXPECT_EQ(run("Print Hardware.Uptime()\n"), "0.0\n");
    // Only the first number is the uptime; the second is the processors' idle time added up, which
    // can be larger.
    write("proc/uptime", "12345.67 48000.12\n");
    EXPECT_EQ(run("Print Hardware.Uptime()\n"), "12345.67\n");
}

TEST_F(HardwareTest, DiskForResolvesRelativePathsAgainstTheProgramsFolder) {
    write("data/file.txt", "x");
    // The file is in the folder that becomes the program's import base, not in the test's working
    // folder. The disk is the real one, so its size can only be compared with zero, while a
    // missing path gives exactly 0.0.
    auto run = runWithModules("Print Hardware.DiskFor(\"file.txt\").Total > 0.0\n"
                              "Print Hardware.DiskFor(\"missing.txt\").Total\n",
                              testing::inFolder(root / "data"));
    EXPECT_EQ(run.output, "True\n0.0\n");
}

} // namespace
} // namespace tolvarine
