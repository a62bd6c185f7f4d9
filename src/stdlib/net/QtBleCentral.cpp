// The system's Bluetooth LE central through Qt Bluetooth (BlueZ). Each operation runs a short event loop of
// its own on the calling run thread and ends on its own signal, its limit or the run's Stop.
#include "stdlib/net/BleCentral.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QTimer>
#include <QUuid>
#include <map>

namespace tolvarine {

namespace {

// Runs this thread's events until `done` holds, the limit passes or the run is stopped; true when done.
bool waitUntil(const std::function<bool()>& done, Milliseconds limit, const StopCheck& stop) {
    // A condition that already holds returns at once without running any events, so a limit of 0
    // can still succeed.
    if (done()) return true;
    QEventLoop loop;
    QTimer tick;
    // Both the condition and Stop are polled every 20 ms. Signal handlers elsewhere therefore only
    // set a flag, and need no access to this loop.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || stop()) loop.quit();
    });
    tick.start(20);
    // With the loop as its context object, the shot is dropped if the loop ends first and is
    // destroyed, so a late limit cannot reach a finished wait.
    QTimer::singleShot(int(limit.count()), &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, since the condition may have come true between the last tick and the limit.
    // After a Stop this is normally false.
    return done();
}

// 16-bit UUIDs of the Bluetooth base as four upper-case digits, others in their full upper-case form.
std::string uuidText(const QBluetoothUuid& uuid) {
    // The value is padded to four digits: 0x180D gives "180D" and 0x00FF gives "00FF". Lookups in
    // this class compare this text, so both sides must come from here.
    bool shortForm = false;
    const quint16 value = uuid.toUInt16(&shortForm);
    if (shortForm) return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper().toStdString();
    return uuid.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// Linux reports addresses, not the identifiers programs expect: a stable UUID is made from the address.
std::string identifierOf(const QBluetoothDeviceInfo& info) {
    // A version 5 UUID is a hash of the namespace and the address text, so the same address gives
    // the same identifier in every run. Changing the namespace would change every identifier a
    // program may have kept.
    static const QUuid kNamespace(QStringLiteral("6f1c3c2e-8e0a-4c5b-9d4e-2f7a1b3c5d7e"));
    return QUuid::createUuidV5(kNamespace, info.address().toString())
        .toString(QUuid::WithoutBraces)
        .toUpper()
        .toStdString();
}

// One connected device. `discover` has to run before `read` or `write`, because these find their
// service only among the objects it stored.
class QtBlePeripheral : public BlePeripheral {
public:
    QtBlePeripheral(std::unique_ptr<QLowEnergyController> c, std::string n)
        : controller(std::move(c)), peripheralName(std::move(n)) {}

    std::string name() const override { return peripheralName; }

    std::vector<BleService> discover(Milliseconds limit, const StopCheck& stop) override {
        // One deadline covers the service list and the details of every service. With a limit of 5
        // s and 2 s spent on the list, all services together have 3 s left; once it has passed,
        // `left` gives 0 and not a negative wait.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        const auto left = [&] {
            return std::max(Milliseconds(0), std::chrono::duration_cast<Milliseconds>(
                                                 deadline - std::chrono::steady_clock::now()));
        };
        // Service objects of an earlier discovery are destroyed here, so a repeated call starts
        // from an empty map.
        services.clear();
        bool listed = false;
        // Connected before the request, so that the signal cannot be missed. The handler refers to
        // a local variable and must be disconnected before this method returns.
        QMetaObject::Connection finished = QObject::connect(
            controller.get(), &QLowEnergyController::discoveryFinished, [&] { listed = true; });
        controller->discoverServices();
        waitUntil([&] { return listed; }, left(), stop);
        QObject::disconnect(finished);
        std::vector<BleService> found;
        // After a timeout or a Stop this still goes through whatever services the controller knows
        // by then, so the result can be partial.
        for (const QBluetoothUuid& uuid : controller->services()) {
            std::unique_ptr<QLowEnergyService> service(controller->createServiceObject(uuid));
            if (!service) continue;
            service->discoverDetails();
            waitUntil(
                [&] {
                    // An error ends the wait as well. Such a service is still listed, with the
                    // characteristics it has at that point.
                    return service->state() == QLowEnergyService::RemoteServiceDiscovered ||
                           service->error() != QLowEnergyService::NoError;
                },
                left(), stop);
            BleService entry{uuidText(uuid), {}};
            for (const QLowEnergyCharacteristic& c : service->characteristics()) {
                const QByteArray value = c.value();
                entry.characteristics.push_back(
                    {uuidText(c.uuid()), unsigned(c.properties()), value.toStdString()});
            }
            found.push_back(std::move(entry));
            // The map keeps the service object alive for later reads and writes. The key is taken
            // from `found.back()` because `entry` has been moved from; a second service with the
            // same UUID replaces the first in the map, while both stay in the result.
            services[found.back().uuid] = std::move(service);
        }
        return found;
    }

    // An empty value read from the device is an engaged optional holding an empty text; no value
    // at all means an unknown name, an error, the limit or a Stop.
    std::optional<std::string> read(const std::string& service, const std::string& characteristic,
                                    Milliseconds limit, const StopCheck& stop) override {
        QLowEnergyService* s = serviceNamed(service);
        const QLowEnergyCharacteristic c = characteristicNamed(s, characteristic);
        // An unknown service gives a null `s`, which `characteristicNamed` turns into an invalid
        // characteristic, so `s` is not null past this check.
        if (!c.isValid()) return std::nullopt;
        std::optional<std::string> value;
        bool failed = false;
        // The signal belongs to the service and not to one request, so answers for other
        // characteristics are filtered out by UUID.
        QMetaObject::Connection read =
            QObject::connect(s, &QLowEnergyService::characteristicRead,
                             [&](const QLowEnergyCharacteristic& which, const QByteArray& bytes) {
                                 if (which.uuid() == c.uuid()) value = bytes.toStdString();
                             });
        QMetaObject::Connection error = QObject::connect(
            s, &QLowEnergyService::errorOccurred, [&](QLowEnergyService::ServiceError) { failed = true; });
        s->readCharacteristic(c);
        waitUntil([&] { return value.has_value() || failed; }, limit, stop);
        // Both handlers write to locals of this call, while the service lives on in the map. Left
        // connected, a later signal would write to variables that are gone.
        QObject::disconnect(read);
        QObject::disconnect(error);
        return value;
    }

    bool write(const std::string& service, const std::string& characteristic, const std::string& bytes,
               bool withResponse, Milliseconds limit, const StopCheck& stop) override {
        QLowEnergyService* s = serviceNamed(service);
        const QLowEnergyCharacteristic c = characteristicNamed(s, characteristic);
        if (!c.isValid()) return false;
        const QByteArray data = QByteArray::fromStdString(bytes);
        // Without a response there is nothing to wait for: true means only that the write was
        // handed to Qt, not that the device received it.
        if (!withResponse) {
            s->writeCharacteristic(c, data, QLowEnergyService::WriteWithoutResponse);
            return true;
        }
        bool written = false, failed = false;
        QMetaObject::Connection done =
            QObject::connect(s, &QLowEnergyService::characteristicWritten,
                             [&](const QLowEnergyCharacteristic& which, const QByteArray&) {
                                 if (which.uuid() == c.uuid()) written = true;
                             });
        QMetaObject::Connection error = QObject::connect(
            s, &QLowEnergyService::errorOccurred, [&](QLowEnergyService::ServiceError) { failed = true; });
        // Here the result is true only after `characteristicWritten` has come for this UUID; an
        // error, the limit or a Stop before that gives false.
        s->writeCharacteristic(c, data, QLowEnergyService::WriteWithResponse);
        waitUntil([&] { return written || failed; }, limit, stop);
        QObject::disconnect(done);
        QObject::disconnect(error);
        return written;
    }

    // Returns true at once if the controller is already unconnected, since the wait checks its
    // condition first.
    bool disconnect(Milliseconds limit, const StopCheck& stop) override {
        controller->disconnectFromDevice();
        return waitUntil([&] { return controller->state() == QLowEnergyController::UnconnectedState; }, limit,
                         stop);
    }

private:
    // The text must have the form `uuidText` gives, such as "180D" in upper case; the map is
    // searched for exactly that. The pointer stays owned by the map and is valid until the next
    // `discover`.
    QLowEnergyService* serviceNamed(const std::string& uuid) const {
        auto found = services.find(uuid);
        return found == services.end() ? nullptr : found->second.get();
    }
    // Accepts a null service, so callers can pass on the result of `serviceNamed` unchecked. If
    // several characteristics share a UUID, the first one is taken.
    static QLowEnergyCharacteristic characteristicNamed(QLowEnergyService* service, const std::string& uuid) {
        if (!service) return {};
        for (const QLowEnergyCharacteristic& c : service->characteristics()) {
            if (uuidText(c.uuid()) == uuid) return c;
        }
        return {};
    }

    // Declared before `services`, so the service objects are destroyed before the controller that
    // created them.
    std::unique_ptr<QLowEnergyController> controller;
    std::string peripheralName;
    std::map<std::string, std::unique_ptr<QLowEnergyService>> services;
};

// Scanning fills `known`, and `connect` accepts only identifiers found there, so a scan on the
// same object has to come first.
class QtBleCentral : public BleCentral {
public:
    bool poweredOn(Milliseconds, const StopCheck&) override {
        // Qt's Bluetooth needs the application object; without it, or without an adapter, nothing is on.
        if (!QCoreApplication::instance() || QBluetoothLocalDevice::allDevices().isEmpty()) return false;
        QBluetoothLocalDevice adapter;
        return adapter.isValid() && adapter.hostMode() != QBluetoothLocalDevice::HostPoweredOff;
    }

    // Lasts the whole duration unless stopped, and returns what was found up to then in either
    // case.
    std::vector<BleDevice> scan(Milliseconds duration, const StopCheck& stop) override {
        std::vector<BleDevice> found;
        QBluetoothDeviceDiscoveryAgent agent;
        QObject::connect(
            &agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, [&](const QBluetoothDeviceInfo& info) {
                // The configurations are flags, so a device that speaks both classic Bluetooth and
                // Low Energy passes too.
                if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
                const std::string identifier = identifierOf(info);
                for (const BleDevice& device : found) {
                    // The first report of a device in this scan counts; later ones do not update
                    // its name or signal strength.
                    if (device.identifier == identifier) return;
                }
                found.push_back({info.name().toStdString(), identifier, int(info.rssi())});
                // Kept beyond this scan, because `connect` needs the full device info and not just
                // the identifier. A later scan replaces the entry.
                known[identifier] = info;
            });
        agent.start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
        // The condition never holds, so only the duration or a Stop ends this wait.
        waitUntil([] { return false; }, duration, stop);
        agent.stop();
        return found;
    }

    std::shared_ptr<BlePeripheral> connect(const std::string& identifier, Milliseconds limit,
                                           const StopCheck& stop) override {
        // Text that is not a UUID parses to the null UUID and is turned away before the lookup.
        if (QUuid::fromString(QString::fromStdString(identifier)).isNull()) return nullptr;
        auto device = known.find(identifier);
        if (device == known.end()) return nullptr;
        std::unique_ptr<QLowEnergyController> controller(QLowEnergyController::createCentral(device->second));
        if (!controller) return nullptr;
        bool failed = false;
        // A failure has to end the wait early; otherwise a refused connection would use up the
        // whole limit.
        QObject::connect(controller.get(), &QLowEnergyController::errorOccurred,
                         [&](QLowEnergyController::Error) { failed = true; });
        controller->connectToDevice();
        const bool connected =
            waitUntil([&] { return failed || controller->state() == QLowEnergyController::ConnectedState; },
                      limit, stop);
        // The controller moves into the peripheral and outlives this call, so the handler that
        // refers to the local `failed` must go first.
        QObject::disconnect(controller.get(), &QLowEnergyController::errorOccurred, nullptr, nullptr);
        // The wait also counts as done on a failure, so its result alone does not prove a
        // connection. Returning here destroys the controller.
        if (!connected || failed || controller->state() != QLowEnergyController::ConnectedState)
            return nullptr;
        return std::make_shared<QtBlePeripheral>(std::move(controller), device->second.name().toStdString());
    }

private:
    // The peripherals scans of this run have seen, by identifier.
    std::map<std::string, QBluetoothDeviceInfo> known;
};

} // namespace

// Each call makes a central with its own empty list of known devices.
std::shared_ptr<BleCentral> makeSystemBleCentral() {
    return std::make_shared<QtBleCentral>();
}

} // namespace tolvarine
