// Location: the machine's position through Qt Positioning (the system's default source, or an NMEA file
// that the host's locationSource setting names), and the distance and bearing between two points. There
// is no geocoding service here, so the two searches give Nil. Nothing here throws or writes a line.
#include "stdlib/core/ModuleSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <memory>

namespace tolvarine {

namespace {

constexpr double kPi = 3.141592653589793;
// The mean radius of the earth, in metres.
constexpr double kEarthRadius = 6371008.8;
constexpr int kPositionWaitMs = 10000;

struct Fix {
    double latitude = 0, longitude = 0, altitude = 0, accuracy = -1;
};

// The great-circle distance in metres (haversine).
double distance(double lat1, double lon1, double lat2, double lon2) {
    const double f1 = lat1 * kPi / 180, f2 = lat2 * kPi / 180;
    const double df = (lat2 - lat1) * kPi / 180, dl = (lon2 - lon1) * kPi / 180;
    const double a = std::sin(df / 2) * std::sin(df / 2) +
                     std::cos(f1) * std::cos(f2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * kEarthRadius * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

std::optional<double> number(const TolvarineValue& value) {
    return value.asDouble();
}

std::optional<double> coordinate(const TolvarineInstance& object, std::string_view name) {
    const TolvarineValue* value = object.properties.find(name);
    return value ? value->asDouble() : std::nullopt;
}

TolvarineValue makeLocationObject(const Fix& fix) {
    InstanceRef object = TolvarineInstance::make("Location");
    object->properties.set("Latitude", TolvarineValue::makeDouble(fix.latitude));
    object->properties.set("Longitude", TolvarineValue::makeDouble(fix.longitude));
    object->properties.set("Altitude", TolvarineValue::makeDouble(fix.altitude));
    object->properties.set("Accuracy", TolvarineValue::makeDouble(fix.accuracy));
    // The methods read the object's properties at the time of the call; they hold it without keeping
    // it alive (the object owns them).
    auto self = std::make_shared<TolvarineInstance*>(object.get());
    whenInstanceEnds(*object, [self] { *self = nullptr; });
    object->addMethod("DistanceTo", "Location.DistanceTo", 1, [self](Arguments args, Interpreter&) {
        if (!*self || !args[0].isObject()) return TolvarineValue();
        const auto lat1 = coordinate(**self, "Latitude"), lon1 = coordinate(**self, "Longitude");
        const auto lat2 = coordinate(args[0].instance(), "Latitude"),
                   lon2 = coordinate(args[0].instance(), "Longitude");
        if (!lat1 || !lon1 || !lat2 || !lon2) return TolvarineValue();
        return TolvarineValue::makeDouble(distance(*lat1, *lon1, *lat2, *lon2));
    });
    object->addMethod("ToString", "Location.ToString", 0, [self](Arguments, Interpreter&) {
        const auto lat = *self ? coordinate(**self, "Latitude") : std::nullopt;
        const auto lon = *self ? coordinate(**self, "Longitude") : std::nullopt;
        if (!lat || !lon) return TolvarineValue::makeText("Unknown");
        char text[128];
        std::snprintf(text, sizeof text, "%.4f\u00B0%s, %.4f\u00B0%s", std::fabs(*lat), *lat < 0 ? "S" : "N",
                      std::fabs(*lon), *lon < 0 ? "W" : "E");
        return TolvarineValue::makeText(text);
    });
    return TolvarineValue::makeObject(object);
}

bool geoClueReachable() {
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString service = QStringLiteral("org.freedesktop.GeoClue2");
    if (bus.interface()->isServiceRegistered(service).value()) return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(service);
}

// The source the host names, or the system's default; nothing when there is none.
std::unique_ptr<QGeoPositionInfoSource> positionSource(const Interpreter& interpreter) {
    const std::optional<std::string> named = interpreter.host().setting(RunSetting::locationSource);
    if (!named || named->empty()) {
        std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
        // The GeoClue source waits out its time when no GeoClue service can answer; there is then no source.
        if (source && source->sourceName() == QLatin1String("geoclue2") && !geoClueReachable())
            return nullptr;
        return source;
    }
    auto file =
        std::make_unique<QFile>(QString::fromStdString(resolveProgramPath(interpreter, *named).string()));
    if (!file->open(QIODevice::ReadOnly)) return nullptr;
    auto nmea = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
    nmea->setDevice(file.get());
    file.release()->setParent(nmea.get());
    return nmea;
}

// Waits on this thread, in a loop of its own, for one position, a failure, the limit or the run's Stop.
std::optional<Fix> waitForPosition(Interpreter& interpreter) {
    std::unique_ptr<QGeoPositionInfoSource> source = positionSource(interpreter);
    if (!source) return std::nullopt;
    std::optional<Fix> fix;
    // An answer can come while the request is being made, before the loop runs.
    bool done = false;
    QEventLoop loop;
    QObject::connect(
        source.get(), &QGeoPositionInfoSource::positionUpdated, &loop, [&](const QGeoPositionInfo& info) {
            if (!info.isValid()) return;
            const QGeoCoordinate c = info.coordinate();
            Fix found{c.latitude(), c.longitude(), std::isnan(c.altitude()) ? 0.0 : c.altitude(), -1};
            if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
                found.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
            fix = found;
            done = true;
            loop.quit();
        });
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, &loop,
                     [&](QGeoPositionInfoSource::Error) {
                         done = true;
                         loop.quit();
                     });
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, &loop, [&] {
        if (interpreter.stopRequested()) loop.quit();
    });
    stopWatch.start(50);
    QTimer::singleShot(kPositionWaitMs, &loop, &QEventLoop::quit);
    source->requestUpdate(kPositionWaitMs);
    if (!done && source->error() == QGeoPositionInfoSource::NoError) loop.exec();
    return fix;
}

TolvarineValue current(Arguments, Interpreter& interpreter) {
    // Qt's position sources need its application object; a host without one has no source.
    if (!QCoreApplication::instance()) return {};
    const std::optional<Fix> fix = waitForPosition(interpreter);
    return fix ? makeLocationObject(*fix) : TolvarineValue();
}

TolvarineValue searchAddress(Arguments, Interpreter&) {
    return {};
}

TolvarineValue searchCoordinates(Arguments, Interpreter&) {
    return {};
}

TolvarineValue distanceBetween(Arguments args, Interpreter&) {
    const auto lat1 = number(args[0]), lon1 = number(args[1]), lat2 = number(args[2]), lon2 = number(args[3]);
    if (!lat1 || !lon1 || !lat2 || !lon2) return {};
    return TolvarineValue::makeDouble(distance(*lat1, *lon1, *lat2, *lon2));
}

TolvarineValue bearingBetween(Arguments args, Interpreter&) {
    const auto lat1 = number(args[0]), lon1 = number(args[1]), lat2 = number(args[2]), lon2 = number(args[3]);
    if (!lat1 || !lon1 || !lat2 || !lon2) return {};
    const double f1 = (*lat1 * kPi) / 180;
    const double f2 = (*lat2 * kPi) / 180;
    const double dl = ((*lon2 - *lon1) * kPi) / 180;
    const double y = std::sin(dl) * std::cos(f2);
    const double x = std::cos(f1) * std::sin(f2) - (std::sin(f1) * std::cos(f2)) * std::cos(dl);
    double theta = (std::atan2(y, x) * 180) / kPi;
    if (theta < 0) theta += 360;
    return TolvarineValue::makeDouble(theta);
}

const ModuleFunction kLocationFunctions[] = {
    {"Current", 0, current},             // Location.Current(): a Location object, or Nil
    {"SearchAddress", 1, searchAddress}, // Location.SearchAddress(address): Nil (no geocoder here)
    {"SearchCoordinates", 2,
     searchCoordinates},                     // Location.SearchCoordinates(lat, lon): Nil (no geocoder here)
    {"DistanceBetween", 4, distanceBetween}, // Location.DistanceBetween(lat1, lon1, lat2, lon2): metres
    {"BearingBetween", 4, bearingBetween},   // Location.BearingBetween(lat1, lon1, lat2, lon2): degrees
};

} // namespace

void registerLocationModule(Interpreter& interpreter) {
    bindModule(interpreter, "Location", makeModuleObject("Location", kLocationFunctions));
}

} // namespace tolvarine
