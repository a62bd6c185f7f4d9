#pragma once
// A Bluetooth LE central as the Bluetooth module needs it: whether the adapter is on, a timed scan, and
// connections that discover services and read and write characteristics. Every operation waits for its
// own answer (or its limit, or the run's Stop), so an answer that comes late never ends another wait.
// The run's central lives in its bluetooth slot: Qt Bluetooth by default, a scripted one in tests.

#include "language/tree/RunState.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvarine {

struct BleDevice {
    std::string name;       // empty when the peripheral has none
    std::string identifier; // a UUID text, upper case, derived from the device address
    int rssi = 0;           // dBm when first seen in the scan
};

struct BleCharacteristic {
    std::string uuid;        // "2A19", or the 128-bit form for UUIDs outside the Bluetooth base
    unsigned properties = 0; // 0x02 read, 0x04 write without response, 0x08 write
    std::string value;       // the bytes known at discovery
};

struct BleService {
    std::string uuid;
    std::vector<BleCharacteristic> characteristics;
};

using StopCheck = std::function<bool()>;
using Milliseconds = std::chrono::milliseconds;

class BlePeripheral {
public:
    virtual ~BlePeripheral() = default;
    // The peripheral's name; empty when it has none.
    virtual std::string name() const = 0;
    // Services and their characteristics as found within the limit.
    virtual std::vector<BleService> discover(Milliseconds limit, const StopCheck& stop) = 0;
    // The characteristic's value, or nothing when none came within the limit.
    virtual std::optional<std::string> read(const std::string& service, const std::string& characteristic,
                                            Milliseconds limit, const StopCheck& stop) = 0;
    // With response: true when the peripheral confirmed within the limit. Without: true once sent.
    virtual bool write(const std::string& service, const std::string& characteristic,
                       const std::string& bytes, bool withResponse, Milliseconds limit,
                       const StopCheck& stop) = 0;
    // True when the disconnection was confirmed within the limit.
    virtual bool disconnect(Milliseconds limit, const StopCheck& stop) = 0;
};

class BleCentral {
public:
    virtual ~BleCentral() = default;
    // True when the adapter reports itself on within the limit.
    virtual bool poweredOn(Milliseconds limit, const StopCheck& stop) = 0;
    // The peripherals seen during the scan, each once, in the order first seen.
    virtual std::vector<BleDevice> scan(Milliseconds duration, const StopCheck& stop) = 0;
    // A connection to a peripheral this central knows, or nothing.
    virtual std::shared_ptr<BlePeripheral> connect(const std::string& identifier, Milliseconds limit,
                                                   const StopCheck& stop) = 0;
};

// The central of the system's Bluetooth adapter (Qt Bluetooth, BlueZ).
std::shared_ptr<BleCentral> makeSystemBleCentral();

// The run's Bluetooth state: its central, made on first use.
struct BluetoothSlot : RunSlot {
    static constexpr RunSlotKind kKind = RunSlotKind::bluetooth;
    std::shared_ptr<BleCentral> central;
    void tearDown() override { central.reset(); }
};

} // namespace tolvarine
