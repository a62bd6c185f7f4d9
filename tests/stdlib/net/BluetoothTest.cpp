// The Bluetooth module's logic through a scripted central: devices, connections, discovery, reads and
// writes as hexadecimal text, and the errors programs can make.
#include "NetRun.h"
#include "stdlib/net/BleCentral.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

using namespace testing;

// These long UUIDs have no name in the module, so the service and its characteristic are expected
// to show the UUID itself as their name.
const char* const kNordicService = "6E400001-B5A3-F393-E0A9-E50E24DCCA9E";
const char* const kNordicWrite = "6E400002-B5A3-F393-E0A9-E50E24DCCA9E";
// The one identifier the scripted central connects to; any other gets a null peripheral.
const char* const kKnownDevice = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// One write as it reached the peripheral. The bytes are already decoded from the program's
// hexadecimal text, so the test can check the conversion.
struct Written {
    std::string characteristic;
    std::string bytes;
    bool withResponse;
};

// Answers at once and ignores the time limits and stop checks, so the tests need neither an
// adapter nor any waiting. It keeps the writes for the test to look at after the run.
class ScriptedPeripheral : public BlePeripheral {
public:
    std::string name() const override { return "Thermometer"; }
    std::vector<BleService> discover(Milliseconds, const StopCheck&) override {
        // The second field holds property bits. By the output expected below, 0x12 is readable
        // only, 0x0A readable and writable, 0x02 readable only and 0x04 writable only. The third
        // field is the value known at discovery, so "\x55" shows as 55 and "M1" as 4D31.
        return {{"180F", {{"2A19", 0x12, "\x55"}}},
                {"180A", {{"2A29", 0x0A, ""}, {"2A24", 0x02, "M1"}}},
                {kNordicService, {{kNordicWrite, 0x04, ""}}}};
    }
    std::optional<std::string> read(const std::string&, const std::string& characteristic, Milliseconds,
                                    const StopCheck&) override {
        // Three bytes that need a leading zero and upper-case letters in the text: 01ABFF.
        if (characteristic == "2A29") return std::string("\x01\xAB\xff", 3);
        return std::nullopt; // no answer within the limit
    }
    bool write(const std::string&, const std::string& characteristic, const std::string& bytes,
               bool withResponse, Milliseconds, const StopCheck&) override {
        writes.push_back({characteristic, bytes, withResponse});
        return true;
    }
    bool disconnect(Milliseconds, const StopCheck&) override { return true; }
    std::vector<Written> writes;
};

// Stands in for the adapter and notes what it was asked, so a test can tell a call that got here
// from one the module turned down itself.
class ScriptedCentral : public BleCentral {
public:
    bool poweredOn(Milliseconds, const StopCheck&) override { return true; }
    std::vector<BleDevice> scan(Milliseconds duration, const StopCheck&) override {
        scanned.push_back(duration);
        // The second device has no name, which the program sees as "Unknown". Its identifier is a
        // well-formed UUID that connect() still refuses.
        return {{"Thermometer", kKnownDevice, -48}, {"", "11111111-2222-3333-4444-555555555555", -90}};
    }
    std::shared_ptr<BlePeripheral> connect(const std::string& identifier, Milliseconds,
                                           const StopCheck&) override {
        // Noted before the answer is chosen, so refused identifiers are in the list as well.
        asked.push_back(identifier);
        return identifier == kKnownDevice ? peripheral : nullptr;
    }
    // Kept as the scripted type and not as BlePeripheral, so that the tests can reach `writes`.
    std::shared_ptr<ScriptedPeripheral> peripheral = std::make_shared<ScriptedPeripheral>();
    std::vector<Milliseconds> scanned;
    std::vector<std::string> asked;
};

class BluetoothTest : public ::testing::Test {
protected:
    std::string run(const std::string& program) {
        // The callback puts the scripted central into the interpreter's Bluetooth slot, where the
        // module's calls find it. Each run shares the same central, so its records add up over
        // several runs in one test.
        return runProgramWith(program, host, nullptr, std::nullopt,
                              [this](Interpreter& interpreter) {
                                  interpreter.runState().slot<BluetoothSlot>().central = central;
                              })
            .output;
    }
    std::string tried(const std::string& statement) {
        return "Try\n  " + statement + "\nCatch e\n  Print e\nEnd Try\n";
    }

    SettingsHost host;
    std::shared_ptr<ScriptedCentral> central = std::make_shared<ScriptedCentral>();
};

TEST_F(BluetoothTest, ScanListsDevicesInTheOrderSeen) {
    EXPECT_EQ(run("Var found As Array = Bluetooth.Scan(2.5)\n"
                  "For Each d In found\n  Print d.Name + \" \" + d.Identifier + \" \" + d.RSSI\nNext\n"
                  "Print TypeOf(found[0])\nPrint IsNil(Bluetooth.Scan(1)[0]._ref())\n"),
              std::string("Thermometer ") + kKnownDevice +
                  " -48\nUnknown 11111111-2222-3333-4444-555555555555 -90\n"
                  "BluetoothDevice\nTrue\n");
    ASSERT_EQ(central->scanned.size(), 2u);
    // Seconds become milliseconds without losing the fraction: 2.5 is 2500.
    EXPECT_EQ(central->scanned[0], Milliseconds(2500));
}

TEST_F(BluetoothTest, AConnectionDiscoversReadsAndWrites) {
    // Reading before Discover() fails, as no characteristic is known yet. Afterwards "180f" still
    // fails, because UUIDs are matched with their case. Reading 2A24 gets no answer from the
    // peripheral and gives an empty text, not the value seen at discovery. Hexadecimal text may
    // hold spaces and either case, and may be empty, but "ABC" has an odd number of digits and
    // "0G" a wrong one. With FFFF and "XYZ" together the characteristic is reported, so it is
    // looked up before the text is decoded.
    const std::string out =
        run("Var c As Object = Bluetooth.Connect(Bluetooth.Scan(1)[0])\n"
            "Print c.Name\nPrint c.Services\n" +
            tried("c.Read(\"180F\", \"2A19\")") +
            "Print c.Discover()\n"
            "For Each s In c.Services\n"
            "  Print s.UUID + \" \" + s.Name\n"
            "  For Each ch In s.Characteristics\n"
            "    Print \"  \" + ch.Name + \" \" + ch.IsReadable + \" \" + ch.IsWritable + \" [\" + ch.Value "
            "+ \"]\"\n"
            "  Next\n"
            "Next\n"
            "Print c.Read(\"180A\", \"2A29\")\n"
            "Print \"[\" + c.Read(\"180A\", \"2A24\") + \"]\"\n" +
            tried("c.Read(\"180f\", \"2A19\")") + tried("c.Read(\"180F\", 19)") +
            "Print c.Write(\"180A\", \"2A29\", \"0a Ff\")\n"
            "Print c.Write(\"" +
            kNordicService + "\", \"" + kNordicWrite + "\", \"\")\n" +
            tried("c.Write(\"180A\", \"2A29\", \"ABC\")") + tried("c.Write(\"180A\", \"2A29\", \"0G\")") +
            tried("c.Write(\"180A\", \"FFFF\", \"XYZ\")") + tried("c.Write(\"180A\", \"2A29\", 5)") +
            "Print Bluetooth.Disconnect(c)\n"
            "Print Bluetooth.Disconnect(Bluetooth.Scan(1)[0])\n");
    EXPECT_EQ(out,
              std::string("Thermometer\n[]\n"
                          "Runtime Error (line 5): Characteristic not found: 2A19\n"
                          "True\n"
                          "180F Battery Service\n"
                          "  Battery Level True False [55]\n"
                          "180A Device Information\n"
                          "  Manufacturer True True []\n"
                          "  Model Number True False [4D31]\n") +
                  kNordicService + " " + kNordicService + "\n  " + kNordicWrite + " False True []\n" +
                  "01ABFF\n"
                  "[]\n"
                  "Runtime Error (line 19): Characteristic not found: 2A19\n"
                  "Runtime Error (line 24): Read() expects (serviceUUID, characteristicUUID)\n"
                  "True\n"
                  "True\n"
                  "Runtime Error (line 31): Invalid hex string\n"
                  "Runtime Error (line 36): Invalid hex string\n"
                  "Runtime Error (line 41): Characteristic not found: FFFF\n"
                  "Runtime Error (line 46): Write() expects (serviceUUID, characteristicUUID, hexString)\n"
                  "True\n"
                  "False\n");
    const auto& writes = central->peripheral->writes;
    // Two entries show that the four refused writes never reached the peripheral.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, "\x0a\xff");
    // The kind of write follows the property bits: 2A29 has 0x0A and is written with a response,
    // while the characteristic with 0x04 is written without one.
    EXPECT_TRUE(writes[0].withResponse);
    EXPECT_EQ(writes[1].bytes, "");
    EXPECT_FALSE(writes[1].withResponse);
}

TEST_F(BluetoothTest, ConnectNeedsADeviceWithAUuidIdentifier) {
    // Three outcomes are kept apart. A number or a string is no device object, and an Identifier
    // that is an integer makes the object invalid; both are runtime errors. An Identifier that is
    // text but no UUID, or a device that does not answer, gives Nil.
    EXPECT_EQ(run(tried("Bluetooth.Connect(5)") + tried("Bluetooth.Connect(Bluetooth.Scan(1)[0].Name)") +
                  "Class Fake\n  Var Identifier As Integer = 7\nEnd Class\n" +
                  tried("Bluetooth.Connect(New Fake())") +
                  "Class Odd\n  Var Identifier As String = \"not a uuid\"\nEnd Class\n"
                  "Print IsNil(Bluetooth.Connect(New Odd()))\n"
                  "Print IsNil(Bluetooth.Connect(Bluetooth.Scan(1)[1]))\n"),
              "Runtime Error (line 2): Bluetooth.Connect() expects a device object from Scan()\n"
              "Runtime Error (line 7): Bluetooth.Connect() expects a device object from Scan()\n"
              "Runtime Error (line 15): Invalid device object\n"
              "True\nTrue\n");
    // The identifier that is no UUID never reaches the adapter.
    EXPECT_EQ(central->asked, std::vector<std::string>{"11111111-2222-3333-4444-555555555555"});
}

} // namespace
} // namespace tolvarine
