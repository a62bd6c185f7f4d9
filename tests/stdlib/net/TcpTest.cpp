// Network.TCP connections to servers on 127.0.0.1, plain and TLS: echo, partial receives, characters
// split between reads, the end of the stream, resets, Close, and Stop during a silent wait.
#include "NetRun.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

using namespace testing;

// Echoes every chunk it receives until the client hangs up.
void echo(Peer& peer, const std::atomic<bool>& ending) {
    char buffer[4096];
    // The flag is looked at only between chunks, so a read in progress has to return before the
    // handler can end on it. A read of 0 bytes is taken as the hang-up.
    while (!ending) {
        const std::size_t n = peer.read(buffer, sizeof buffer);
        if (n == 0) return;
        peer.write(std::string_view(buffer, n));
    }
}

class TcpTest : public ::testing::Test {
protected:
    TcpTest() { host.settings[RunSetting::trustedCertificates] = certificate.certificateFile().string(); }
    std::string run(const std::string& program) { return runProgramWith(program, host).output; }
    // Builds one line of program source that leaves the connection in the variable c, which the
    // text appended after it uses. The tls text is pasted in unquoted, so a caller picks the
    // literal: True, 1, or "\"\"" for an empty string.
    static std::string connect(const LoopbackListener& server, const char* tls = "False") {
        return "Var c As Object = Network.TCP.Connect(\"127.0.0.1\", " + std::to_string(server.port()) +
               ", " + tls + ")\n";
    }

    TestCertificate certificate;
    SettingsHost host;
};

TEST_F(TcpTest, PlainAndTlsConnectionsEcho) {
    LoopbackListener plain(echo);
    LoopbackListener tls(echo, &certificate);
    const std::string exchange =
        "Print c.host\nPrint TypeOf(c.port)\nPrint c.Send(\"héllo\")\nPrint c.Receive()\n"
        "Print c.connected\nPrint c.Close()\nPrint c.connected\nPrint IsNil(c.Close())\n";
    // The reply to the second Close is nil as well, so closing twice is harmless, and connected
    // turns False after the first.
    const std::string expected = "127.0.0.1\nInteger\nTrue\nhéllo\nTrue\nNil\nFalse\nTrue\n";
    // An empty string as the third argument counts as false and gives a plain connection.
    EXPECT_EQ(run(connect(plain, "\"\"") + exchange), expected);
    // The port is given as a string and the TLS argument is left out, yet the exchange with the
    // TLS server succeeds: TLS is the default, and c.port is still an Integer.
    EXPECT_EQ(run("Var c As Object = Network.TCP.Connect(\"127.0.0.1\", \"" + std::to_string(tls.port()) +
                  "\")\n" + exchange),
              expected);
    // The number 1 counts as true here. After Close, both calls return an error dictionary and the
    // program runs on.
    EXPECT_EQ(run(connect(tls, "1") + "c.Close()\nPrint c.Send(\"x\")\nPrint c.Receive()\n"),
              "{error: Connection closed}\n{error: Connection closed}\n");
}

TEST_F(TcpTest, AnUntrustedOrPlainPeerFailsTheTlsHandshake) {
    LoopbackListener tls(echo, &certificate);
    LoopbackListener plain([](Peer& peer, const std::atomic<bool>&) { peer.write("not TLS at all\r\n"); });
    // The fixture's constructor made the test certificate trusted; without the entry, the same
    // server has to be refused.
    host.settings.erase(RunSetting::trustedCertificates);
    const std::string untrusted = run(connect(tls, "True") + "Print c[\"error\"]\n");
    EXPECT_TRUE(untrusted.starts_with("TLS handshake failed: ")) << untrusted;
    const std::string notTls = run(connect(plain, "True") + "Print c[\"error\"]\n");
    EXPECT_TRUE(notTls.starts_with("TLS handshake failed")) << notTls;
}

TEST_F(TcpTest, ReceiveGivesOnlyNewBytesUpToItsLimit) {
    std::string hundred;
    // The letters repeat every 26, so neighbouring slices differ: bytes 0-15 are "a" to "p", bytes
    // 16-31 are "q" to "z" and then "a" to "f". Receive(\"x\"), whose limit is no number, returns
    // the remaining 68 bytes.
    for (int i = 0; i < 100; ++i)
        hundred += char('a' + i % 26);
    LoopbackListener server([&](Peer& peer, const std::atomic<bool>&) {
        peer.write(hundred);
        peer.clientClosed(kPeerPatienceMs); // the connection stays until the client is done
    });
    EXPECT_EQ(run(connect(server) + "Print c.Receive(16)\nPrint c.Receive(16)\nPrint c.Receive(\"x\")\n"),
              hundred.substr(0, 16) + "\n" + hundred.substr(16, 16) + "\n" + hundred.substr(32) + "\n");
}

TEST_F(TcpTest, ACharacterSplitBetweenReadsComesWhole) {
    // The rest is sent only once the client has read the first byte and asks for more.
    LoopbackListener server([](Peer& peer, const std::atomic<bool>&) {
        peer.write("\xC3");
        char buffer[16];
        // Waits for the client's "more", sent after its first Receive returned. Without this wait
        // both writes could arrive in one read and the character would never be split.
        peer.read(buffer, sizeof buffer, 30000);
        peer.write("\xA9!");
        peer.clientClosed(kPeerPatienceMs); // the connection stays until the client is done
    });
    // The first Receive has only C3, half of "é", and returns an empty string; the second joins it
    // with A9 and returns "é!".
    EXPECT_EQ(run(connect(server) + "Print \"[\" + c.Receive() + \"]\"\nc.Send(\"more\")\nPrint c.Receive()\n"),
              "[]\né!\n");
}

TEST_F(TcpTest, BytesThatAreNotUtf8BecomeReplacementCharactersAndNothingAroundThemIsLost) {
    LoopbackListener server([](Peer& peer, const std::atomic<bool>&) {
        char ack[8];
        // The length is given because the text starts with a zero byte, which would otherwise end
        // it at once.
        peer.write(std::string("\x00\x01\xff\xfe", 4));
        // Each wait for the client's "k" keeps the next write out of the Receive before it, so
        // every chunk is decoded by itself.
        peer.read(ack, sizeof ack);
        peer.write("abc\x80");
        peer.read(ack, sizeof ack);
        peer.write("def\n");
        peer.clientClosed(kPeerPatienceMs); // the connection stays until the client is done
    });
    // The first chunk has length 4: 00 and 01 stay characters, FF and FE become one replacement
    // each. The lone 80 cannot begin a character, so it is replaced at once and not held back as
    // C3 would be. "def" shows its own line end and the one Print adds.
    EXPECT_EQ(run(connect(server) + "Print c.Receive().Length\nc.Send(\"k\")\nPrint c.Receive()\nc.Send(\"k\")\n"
                                    "Print c.Receive()\n"),
              "4\nabc\xef\xbf\xbd\ndef\n\n");
}

TEST_F(TcpTest, TheEndOfTheStreamAndAResetAreErrorsThatStay) {
    LoopbackListener closing([](Peer& peer, const std::atomic<bool>&) { peer.write("bye"); });
    EXPECT_EQ(run(connect(closing) + "Print c.Receive()\nPrint c.Receive()\nPrint c.Receive()\n"),
              "bye\n{error: Connection closed}\n{error: Connection closed}\n");
    LoopbackListener resetting([](Peer& peer, const std::atomic<bool>&) {
        char buffer[16];
        // Reading the client's "x" first makes sure that Connect and Send are done before the
        // reset, so the error shows up in Receive.
        peer.read(buffer, sizeof buffer);
        peer.reset();
    });
    EXPECT_EQ(run(connect(resetting) + "c.Send(\"x\")\nPrint c.Receive()\nPrint c.Receive()\n"),
              "{error: Connection reset by peer}\n{error: Connection reset by peer}\n");
}

// The first Send may still succeed locally, so its result is not checked; the 100 ms sleep gives
// the peer's answer time to arrive before the second. Only the type is compared, which leaves the
// error's wording open.
TEST_F(TcpTest, SendingOverTlsToAPeerThatHungUpIsAnError) {
    // Without care, the second write would raise SIGPIPE and end the whole process.
    LoopbackListener hangsUp([](Peer&, const std::atomic<bool>&) {}, &certificate);
    // Receive waits until the peer has hung up.
    EXPECT_EQ(run(connect(hangsUp, "True") + "Var r As Object = c.Receive()\nc.Send(\"x\")\nSystem.Sleep(100)\n"
                                             "Print TypeOf(c.Send(\"y\"))\n"),
              "Dictionary\n");
}

TEST_F(TcpTest, ConnectFailuresAreErrorDictionaries) {
    LoopbackListener server(echo);
    // Names under .invalid are reserved and never resolve, so that case needs no particular
    // network; its message can vary, so only the presence of the error is checked.
    const std::pair<std::string, std::string> cases[] = {
        {"Print Network.TCP.Connect(\"127.0.0.1\")\n", "{error: TCP.Connect requires host and port}\n"},
        {"Print Network.TCP.Connect(\"127.0.0.1\", \"eighty\")\n", "{error: Port must be an integer}\n"},
        {"Print Network.TCP.Connect(\"127.0.0.1\", 70000, False)\n",
         "{error: Port must be between 0 and 65535}\n"},
        {"Print Network.TCP.Connect(\"no-such-host.invalid\", 80, False).ContainsKey(\"error\")\n", "True\n"},
        // A whole double is the port it names.
        {"Print Network.TCP.Connect(\"127.0.0.1\", " + std::to_string(server.port()) + ".0, False).port\n",
         std::to_string(server.port()) + "\n"},
    };
    for (const auto& [program, expected] : cases)
        EXPECT_EQ(run(program), expected) << program;
}

TEST_F(TcpTest, TheRunsStopEndsAReceiveWithoutData) {
    LoopbackListener silent([](Peer& peer, const std::atomic<bool>& ending) {
        // Sends nothing and keeps the connection open, so only the stop can end the client's
        // Receive.
        while (!ending && !peer.clientClosed(20)) {
        }
    });
    // The stop waits for an accepted connection, so it does not come before the program has
    // reached the server.
    const NetRun result = runProgramWith(connect(silent) + "c.Receive()\nPrint \"not reached\"\n", host,
                                         [&] { return silent.accepted() == 1; });
    EXPECT_EQ(result.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(result.output, "");
    EXPECT_LT(result.secondsAfterStop, 5.0);
}

} // namespace
} // namespace tolvarine
