// Location.Current from an NMEA file named by the host's setting, and without any source; the methods of
// the Location objects it makes.
#include "NetRun.h"

#include <QCoreApplication>
#include <fstream>
#include <gtest/gtest.h>

namespace tolvarine {
namespace {

using namespace testing;

// One NMEA sentence with its checksum (the exclusive or of the bytes between "$" and "*").
std::string sentence(const std::string& body) {
    unsigned sum = 0;
    for (unsigned char c : body)
        sum ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// Two fixes at Sydney, one second apart.
std::string sydneyTrack() {
    std::string track;
    for (const char* time : {"120000.00", "120001.00", "120002.00"}) {
        track += sentence(std::string("GPRMC,") + time + ",A,3352.1280,S,15112.5580,E,0.0,0.0,010325,,,A");
        track += sentence(std::string("GPGGA,") + time + ",3352.1280,S,15112.5580,E,1,08,0.9,58.0,M,,M,,");
    }
    return track;
}

class LocationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt's position sources need the application object, as in every host.
        static int argc = 1;
        static char name[] = "stdlib_net_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    std::string run(const std::string& program) { return runProgramWith(program, host).output; }

    TestCertificate folder; // a temporary folder
    SettingsHost host;
};

TEST_F(LocationTest, CurrentReadsThePositionFromAnNmeaFile) {
    const std::filesystem::path track = folder.folder() / "sydney.nmea";
    std::ofstream(track) << sydneyTrack();
    host.settings[RunSetting::locationSource] = track.string();
    const NetRun result = runProgramWith("Var here As Object = Location.Current()\n"
                                         "Print here.ToString()\n"
                                         "Print here.Altitude\n"
                                         "Var there As Object = Location.Current()\n"
                                         "Print here.DistanceTo(there)\n"
                                         "Print IsNil(here.DistanceTo(5))\n"
                                         "here.Latitude = \"south\"\n"
                                         "Print here.ToString()\n",
                                         host);
    EXPECT_EQ(result.output, "33.8688°S, 151.2093°E\n58.0\n0.0\nTrue\nUnknown\n");
    EXPECT_LT(result.seconds, 9.0);
}

TEST_F(LocationTest, WithoutASourceCurrentIsNilAtOnce) {
    host.settings[RunSetting::locationSource] = (folder.folder() / "missing.nmea").string();
    const NetRun result = runProgramWith("Print IsNil(Location.Current())\n", host);
    EXPECT_EQ(result.output, "True\n");
    // A fix is waited for 10 s; no source at all answers well before that, however loaded the machine.
    EXPECT_LT(result.seconds, 5.0);
}

TEST_F(LocationTest, DistanceToTakesAnyObjectWithCoordinates) {
    // Sydney to Melbourne is about 713.4 km; the result must lie within half a percent.
    const std::filesystem::path track = folder.folder() / "sydney.nmea";
    std::ofstream(track) << sydneyTrack();
    host.settings[RunSetting::locationSource] = track.string();
    const std::string out = run(
        "Class Place\n  Var Latitude As Double = -37.8136\n  Var Longitude As Double = 144.9631\nEnd Class\n"
        "Var d As Double = Location.Current().DistanceTo(New Place())\n"
        "Print d > 709800 And d < 717000\n");
    EXPECT_EQ(out, "True\n");
}

} // namespace
} // namespace tolvarine
