// Bluetooth: a Bluetooth LE central for programs (scan, connect, discover, read and write characteristic
// values as hexadecimal text). Misuse throws; a missing adapter or a device that does not answer gives
// False, Nil, an empty array or empty text, without a message.
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/net/BleCentral.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace tolvarine {

namespace {

// These are upper limits, not fixed delays: a wait ends sooner when its answer or the run's Stop
// comes.
constexpr Milliseconds kAvailableWait{2000};
constexpr Milliseconds kStartWait{3000};
constexpr Milliseconds kConnectWait{10000};
constexpr Milliseconds kDiscoverWait{10000};
constexpr Milliseconds kValueWait{5000};

struct NameRow {
    const char* uuid;
    const char* name;
};

const NameRow kServiceNames[] = {
    {"180A", "Device Information"},
    {"180F", "Battery Service"},
    {"180D", "Heart Rate"},
    {"1800", "Generic Access"},
    {"1801", "Generic Attribute"},
    {"181C", "User Data"},
    {"1812", "HID"},
};

const NameRow kCharacteristicNames[] = {
    {"2A29", "Manufacturer"},      {"2A24", "Model Number"},      {"2A25", "Serial Number"},
    {"2A27", "Hardware Revision"}, {"2A26", "Firmware Revision"}, {"2A28", "Software Revision"},
    {"2A19", "Battery Level"},     {"2A00", "Device Name"},       {"2A01", "Appearance"},
};

// An unknown UUID serves as its own name: "180F" gives "Battery Service", while "FFF0" stays
// "FFF0". The comparison is exact, so the table needs the same upper-case short form that the
// central reports.
template <std::size_t N> std::string nameOf(const NameRow (&table)[N], const std::string& uuid) {
    for (const NameRow& row : table) {
        if (uuid == row.uuid) return row.name;
    }
    return uuid;
}

// Being noreturn, it lets a function such as Connection::find() end with this call and no return
// value.
[[noreturn]] void fail(const std::string& message) {
    throw TolvarineError::runtimeError(message, 0);
}

// A central already in the slot is used as it is; otherwise the system's is made once and shared
// by later calls. The reference is good only while the slot or another owner holds the central.
BleCentral& central(Interpreter& interpreter) {
    BluetoothSlot& slot = interpreter.runState().slot<BluetoothSlot>();
    if (!slot.central) slot.central = makeSystemBleCentral();
    return *slot.central;
}

// The check refers to the interpreter without owning it, so it must not be kept beyond the
// interpreter's life.
StopCheck stopCheck(const Interpreter& interpreter) {
    return [&interpreter] { return interpreter.stopRequested(); };
}

std::string hexText(const std::string& bytes) {
    std::string text;
    char pair[3];
    // The unsigned type matters: a negative char would be widened to an int and print as FFFFFF
    // and more, not as two digits. The bytes 10 and 255 give "0AFF", and no bytes give empty text.
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

// Spaces are dropped before the digits are paired, so "0a FF" and "0 aFF" both give the bytes 10
// and 255. Other separators, a stray character or an odd number of digits throw, and empty text
// gives no bytes.
std::string bytesOfHex(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c != ' ') digits += c;
    }
    if (digits.size() % 2) fail("Invalid hex string");
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        for (char c : {digits[i], digits[i + 1]}) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) fail("Invalid hex string");
            // The first digit of a pair is the high one: for "2F", value goes from 0 to 2 and then
            // to 2 * 16 + 15 = 47.
            value = value * 16 + unsigned(digit);
        }
        bytes += char(value);
    }
    return bytes;
}

// The standard text form of a UUID: 8-4-4-4-12 hexadecimal digits, either case.
bool isUuidText(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// A callable that returns Nil and keeps `held` alive: how objects without methods hold native state.
template <class T> TolvarineValue holder(const char* name, std::shared_ptr<T> held) {
    return TolvarineValue::makeCallable(name, 0,
                                        [held](Arguments, Interpreter&) { return TolvarineValue(); });
}

// What a connection's methods share: the peripheral and the characteristics of its last discovery.
struct Connection {
    // Members are destroyed in reverse order, so the connection lets go of the peripheral before
    // it lets go of the central.
    std::shared_ptr<BleCentral> central; // keeps the adapter's central alive with the connection
    std::shared_ptr<BlePeripheral> peripheral;
    std::map<std::string, std::vector<BleCharacteristic>> characteristics;

    // Searches only what the last Discover stored, so before the first one every lookup throws.
    // Both UUIDs must match exactly, including case. The reference is good until the next Discover
    // clears the map.
    const BleCharacteristic& find(const std::string& service, const std::string& characteristic) const {
        if (auto found = characteristics.find(service); found != characteristics.end()) {
            for (const BleCharacteristic& c : found->second) {
                if (c.uuid == characteristic) return c;
            }
        }
        fail("Characteristic not found: " + characteristic);
    }
};

TolvarineValue serviceObject(const BleService& service) {
    InstanceRef object = TolvarineInstance::make("BluetoothService");
    object->properties.set("UUID", TolvarineValue::makeText(service.uuid));
    object->properties.set("Name", TolvarineValue::makeText(nameOf(kServiceNames, service.uuid)));
    std::vector<TolvarineValue> characteristics;
    for (const BleCharacteristic& c : service.characteristics) {
        InstanceRef item = TolvarineInstance::make("BluetoothCharacteristic");
        item->properties.set("UUID", TolvarineValue::makeText(c.uuid));
        item->properties.set("Name", TolvarineValue::makeText(nameOf(kCharacteristicNames, c.uuid)));
        item->properties.set("IsReadable", TolvarineValue::makeBoolean(c.properties & 0x02));
        // 0x0C joins 0x04 and 0x08, so either way of writing makes the characteristic writable.
        item->properties.set("IsWritable", TolvarineValue::makeBoolean(c.properties & 0x0C));
        // This is the value from discovery; a later Read returns its result without updating this
        // property.
        item->properties.set("Value", TolvarineValue::makeText(hexText(c.value)));
        characteristics.push_back(TolvarineValue::makeObject(item));
    }
    object->properties.set("Characteristics", TolvarineValue::makeArray(std::move(characteristics)));
    return TolvarineValue::makeObject(object);
}

TolvarineValue connectionObject(const BleDevice& device, std::shared_ptr<Connection> connection) {
    InstanceRef object = TolvarineInstance::make("BluetoothConnection");
    object->properties.set("Name", TolvarineValue::makeText(device.name.empty() ? "Unknown" : device.name));
    object->properties.set("Identifier", TolvarineValue::makeText(device.identifier));
    object->properties.set("Services", TolvarineValue::makeArray());
    // Discover must update the object it belongs to, but a counted reference stored in the
    // object's own method would form a cycle and keep it alive for good. The shared plain pointer
    // avoids that, and is set to null when the object ends.
    auto self = std::make_shared<TolvarineInstance*>(object.get());
    whenInstanceEnds(*object, [self] { *self = nullptr; });
    object->addMethod(
        "Discover", "BluetoothConnection.Discover", 0, [connection, self](Arguments, Interpreter& in) {
            // Cleared first, so that characteristics missing from the new discovery can no longer
            // be read or written.
            connection->characteristics.clear();
            std::vector<TolvarineValue> services;
            for (const BleService& service : connection->peripheral->discover(kDiscoverWait, stopCheck(in))) {
                connection->characteristics[service.uuid] = service.characteristics;
                services.push_back(serviceObject(service));
            }
            // If the object has already ended, this property is skipped, but the map that Read and
            // Write use is still filled.
            if (*self) (*self)->properties.set("Services", TolvarineValue::makeArray(std::move(services)));
            return TolvarineValue::makeBoolean(true);
        });
    object->addMethod("Read", "BluetoothConnection.Read", 2, [connection](Arguments args, Interpreter& in) {
        if (!args[0].isText() || !args[1].isText()) fail("Read() expects (serviceUUID, characteristicUUID)");
        // Called only for its exception: a characteristic that was not discovered throws here,
        // before any wait on the device.
        connection->find(args[0].textValue(), args[1].textValue());
        const std::optional<std::string> value =
            connection->peripheral->read(args[0].textValue(), args[1].textValue(), kValueWait, stopCheck(in));
        // A value without bytes and a read without an answer both give empty text.
        return TolvarineValue::makeText(value ? hexText(*value) : std::string());
    });
    object->addMethod("Write", "BluetoothConnection.Write", 3, [connection](Arguments args, Interpreter& in) {
        if (!args[0].isText() || !args[1].isText() || !args[2].isText())
            fail("Write() expects (serviceUUID, characteristicUUID, hexString)");
        const BleCharacteristic& target = connection->find(args[0].textValue(), args[1].textValue());
        const std::string bytes = bytesOfHex(args[2].textValue());
        // Confirmation is chosen whenever the characteristic offers it: properties 0x0C write with
        // response, 0x04 alone without. Without a response, True says that the bytes were sent,
        // not that they were accepted.
        const bool withResponse = target.properties & 0x08;
        return TolvarineValue::makeBoolean(connection->peripheral->write(
            args[0].textValue(), args[1].textValue(), bytes, withResponse, kValueWait, stopCheck(in)));
    });
    object->addMethod(
        "Disconnect", "BluetoothConnection.Disconnect", 0, [connection](Arguments, Interpreter& in) {
            return TolvarineValue::makeBoolean(connection->peripheral->disconnect(kValueWait, stopCheck(in)));
        });
    return TolvarineValue::makeObject(object);
}

TolvarineValue isAvailable(Arguments, Interpreter& interpreter) {
    return TolvarineValue::makeBoolean(
        central(interpreter).poweredOn(kAvailableWait, stopCheck(interpreter)));
}

TolvarineValue scan(Arguments args, Interpreter& interpreter) {
    if (!args[0].isNumber()) fail("Bluetooth.Scan() expects a number of seconds");
    double seconds = args[0].asDouble().value_or(0);
    // Written as a negated comparison so that NaN, which fails every comparison, becomes 0
    // together with the negative numbers.
    if (!(seconds > 0)) seconds = 0;
    // The cap also turns infinity into one day, which keeps the rounding to milliseconds in range:
    // 1.5 seconds become 1500, a full day 86400000.
    seconds = std::min(seconds, 24.0 * 3600);
    BleCentral& adapter = central(interpreter);
    if (!adapter.poweredOn(kStartWait, stopCheck(interpreter))) return TolvarineValue::makeArray();
    const std::vector<BleDevice> devices =
        adapter.scan(Milliseconds(std::llround(seconds * 1000)), stopCheck(interpreter));
    // Each device object gets a share of the central through its holder, so the central stays
    // alive as long as a program keeps a device, even after the slot is torn down.
    const std::shared_ptr<BleCentral> keep = interpreter.runState().slot<BluetoothSlot>().central;
    std::vector<TolvarineValue> found;
    for (const BleDevice& device : devices) {
        InstanceRef object = TolvarineInstance::make("BluetoothDevice");
        object->properties.set("Name",
                               TolvarineValue::makeText(device.name.empty() ? "Unknown" : device.name));
        object->properties.set("Identifier", TolvarineValue::makeText(device.identifier));
        object->properties.set("RSSI", TolvarineValue::makeInteger(device.rssi));
        object->properties.set("_ref", holder("_ref", keep));
        if (found.empty()) object->properties.set("_manager", holder("_mgr", keep));
        found.push_back(TolvarineValue::makeObject(object));
    }
    return TolvarineValue::makeArray(std::move(found));
}

// Any object with a text Identifier is accepted; its class is not checked. A missing Identifier
// throws, whereas one that is not a UUID gives Nil, as do an adapter that is off and a failed
// connection.
TolvarineValue connect(Arguments args, Interpreter& interpreter) {
    if (!args[0].isObject()) fail("Bluetooth.Connect() expects a device object from Scan()");
    const TolvarineInstance& device = args[0].instance();
    const TolvarineValue* identifier = device.properties.find("Identifier");
    if (!identifier || !identifier->isText()) fail("Invalid device object");
    BleCentral& adapter = central(interpreter);
    if (!adapter.poweredOn(kStartWait, stopCheck(interpreter)) || !isUuidText(identifier->textValue()))
        return {};
    std::shared_ptr<BlePeripheral> peripheral =
        adapter.connect(identifier->textValue(), kConnectWait, stopCheck(interpreter));
    if (!peripheral) return {};
    // The name comes from the connected peripheral, not from the object passed in. The signal
    // strength is left at 0 because connectionObject() does not read it.
    BleDevice known{peripheral->name(), identifier->textValue(), 0};
    auto connection = std::make_shared<Connection>();
    connection->central = interpreter.runState().slot<BluetoothSlot>().central;
    connection->peripheral = std::move(peripheral);
    return connectionObject(known, std::move(connection));
}

// Runs the object's own Disconnect method, so both ways of disconnecting give the same result. An
// object without such a method gives False.
TolvarineValue disconnect(Arguments args, Interpreter& interpreter) {
    if (!args[0].isObject()) fail("Bluetooth.Disconnect() expects a connection object");
    const CallableRef* method = args[0].instance().methods.find("Disconnect");
    if (!method) return TolvarineValue::makeBoolean(false);
    // The copy holds the callable during the call, even if the object's method table changes
    // meanwhile.
    const CallableRef body = *method;
    return body->body({}, interpreter);
}

// The functions read args by index without checking its size, so each count here must cover the
// highest index its function uses.
const ModuleFunction kBluetoothFunctions[] = {
    {"IsAvailable", 0, isAvailable}, // Bluetooth.IsAvailable(): the adapter is on
    {"Scan", 1, scan},               // Bluetooth.Scan(seconds): BluetoothDevice objects
    {"Connect", 1, connect},         // Bluetooth.Connect(device): a BluetoothConnection, or Nil
    {"Disconnect", 1, disconnect},   // Bluetooth.Disconnect(connection): its Disconnect's result
};

} // namespace

void registerBluetoothModule(Interpreter& interpreter) {
    bindModule(interpreter, "Bluetooth", makeModuleObject("Bluetooth", kBluetoothFunctions));
}

} // namespace tolvarine
