// SPDX-License-Identifier: GPL-2.0-or-later
// Warning sounds on a sound server (PulseAudio here; PipeWire serves the same
// protocol), heard on a null sink's monitor: a new sound replaces the one
// still playing, never plays on top of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "HostSession.h"
#include "SoundFixtures.h"
#include "TestTime.h"
#include "platform/linux/desktop/SoundPlayer.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr int kSegmentMs = 100;
constexpr int kSegments = 16;
constexpr int kBlock = kRate / 100;  // 10 ms

std::string gServerSocket;  // empty: no server could be started

double ToneFrequency(int segment) { return 500.0 + 250.0 * segment; }

void Put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A WAV whose every 100 ms holds a tone of its own: what is heard tells which
// part of which call is playing.
std::string SteppedToneWav() {
    std::string data;
    const int perSegment = kRate * kSegmentMs / 1000;
    for (int seg = 0; seg < kSegments; ++seg)
        for (int i = 0; i < perSegment; ++i)
            Put(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                          9000 * std::sin(2 * M_PI * ToneFrequency(seg) * i / kRate))),
                2);
    std::string wav = "RIFF";
    Put(wav, static_cast<std::uint32_t>(36 + data.size()), 4);
    wav += "WAVEfmt ";
    Put(wav, 16, 4);
    Put(wav, 1, 2);
    Put(wav, 1, 2);
    Put(wav, kRate, 4);
    Put(wav, kRate * 2, 4);
    Put(wav, 2, 2);
    Put(wav, 16, 2);
    wav += "data";
    Put(wav, static_cast<std::uint32_t>(data.size()), 4);
    return wav + data;
}

double Goertzel(const std::int16_t* x, int n, double frequency) {
    const double coeff = 2 * std::cos(2 * M_PI * frequency / kRate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double s = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// Per 10 ms block: -1 for silence, -2 for two tones at once, else the segment
// whose tone is heard.
std::vector<int> HeardSegments(const std::string& raw) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(raw.data());
    const int count = static_cast<int>(raw.size() / 2);
    std::vector<int> heard;
    for (int at = 0; at + kBlock <= count; at += kBlock) {
        double energy = 0;
        for (int i = 0; i < kBlock; ++i) energy += double(samples[at + i]) * samples[at + i];
        if (energy / kBlock < 1e5) {
            heard.push_back(-1);
            continue;
        }
        std::vector<double> power(kSegments);
        for (int seg = 0; seg < kSegments; ++seg) power[seg] = Goertzel(samples + at, kBlock, ToneFrequency(seg));
        std::vector<double> sorted = power;
        std::sort(sorted.rbegin(), sorted.rend());
        const int best = static_cast<int>(std::max_element(power.begin(), power.end()) - power.begin());
        heard.push_back(sorted[1] > 0.2 * sorted[0] ? -2 : best);
    }
    return heard;
}

class SoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(gServerSocket.empty()) << "no PulseAudio server could be started";
        recording_ = dir_.File("heard.raw");
        ASSERT_TRUE(recorder_.Start({"sh", "-c",
                                     "exec parec -d null.monitor --format=s16le --rate=44100 --channels=1 --raw "
                                     "--latency-msec=20 > '" +
                                         recording_ + "'"}));
        // The recorder runs once the (silent) sink's samples arrive; a
        // loaded machine may take seconds to start it.
        const auto end = std::chrono::steady_clock::now() + Patient(10s);
        while (ReadWholeFile(recording_).size() < 2 * kRate / 5 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(25ms);
        ASSERT_GE(ReadWholeFile(recording_).size(), static_cast<size_t>(2 * kRate / 5)) << "the recorder did not start";
    }
    // The samples heard since SetUp.
    std::string Heard() {
        recorder_.Stop();
        return ReadWholeFile(recording_);
    }
    // What the recorder has heard so far, as HeardSegments tells it.
    std::vector<int> HeardSoFar() const { return HeardSegments(ReadWholeFile(recording_)); }
    // Waits until what was heard satisfies `heard`, patiently; false if it never did.
    template <typename Heard>
    bool WaitUntilHeard(Heard heard, std::chrono::milliseconds timeout) const {
        const auto end = std::chrono::steady_clock::now() + Patient(timeout);
        while (!heard(HeardSoFar())) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    TempDir dir_;
    ChildProcess recorder_;
    std::string recording_;
};

TEST_F(SoundServer, ANewSoundReplacesTheOneStillPlaying) {
    const std::string wav = dir_.File("steps.wav");
    WriteWholeFile(wav, SteppedToneWav());
    // The player connects to the server at its first sound: a silent one, so
    // that the two calls below meet a player ready to play.
    const std::string silence = dir_.File("silence.wav");
    WriteWholeFile(silence, MakeWav(400, 0));
    SoundPlayer player;
    ASSERT_TRUE(player.Play(silence));
    player.WaitUntilIdle();

    // The second call comes once the first call's second segment is heard,
    // however long the server took to start it.
    const size_t before = HeardSoFar().size();
    ASSERT_TRUE(player.Play(wav));
    ASSERT_TRUE(WaitUntilHeard([&](const std::vector<int>& h) { return std::count(h.begin() + before, h.end(), 1) > 0; },
                               5s))
        << "the first call's second segment was never heard";
    const std::vector<int> atCut = HeardSoFar();
    const int lastBeforeCut = *std::max_element(atCut.begin() + before, atCut.end());
    ASSERT_TRUE(player.Play(wav));
    player.WaitUntilIdle();
    // The second call whole: its last segment, then silence.
    ASSERT_TRUE(WaitUntilHeard(
        [&](const std::vector<int>& h) {
            const auto last = std::find(h.begin() + atCut.size(), h.end(), kSegments - 1);
            return last != h.end() && std::find(last, h.end(), -1) != h.end();
        },
        std::chrono::milliseconds(kSegments * kSegmentMs) + 3s))
        << "the second call was not heard to its end";
    const std::vector<int> heard = HeardSegments(Heard());
    // Two tones at once only where one turns into the next: at most a block
    // or two, never for the length of an overlap.
    int mixedRun = 0, longestMixedRun = 0;
    std::vector<int> order;  // the segments heard, each run once
    for (int h : heard) {
        mixedRun = h == -2 ? mixedRun + 1 : 0;
        longestMixedRun = std::max(longestMixedRun, mixedRun);
        if (h >= 0 && (order.empty() || order.back() != h)) order.push_back(h);
    }
    // What was heard, as runs of 10 ms blocks: "segment x blocks" (- silence, * two at once).
    std::string told;
    for (size_t at = 0; at < heard.size();) {
        size_t end = at;
        while (end < heard.size() && heard[end] == heard[at]) ++end;
        told += (heard[at] == -1 ? std::string("-") : heard[at] == -2 ? std::string("*") : std::to_string(heard[at])) +
                "x" + std::to_string(end - at) + " ";
        at = end;
    }
    EXPECT_LE(longestMixedRun, 3) << "two sounds played at once; heard " << told;

    // The first call's opening, then the second call whole.
    ASSERT_GE(order.size(), static_cast<size_t>(kSegments + 2)) << told;
    std::vector<int> second(order.end() - kSegments, order.end());
    for (int seg = 0; seg < kSegments; ++seg) EXPECT_EQ(second[seg], seg) << told;
    const std::vector<int> first(order.begin(), order.end() - kSegments);
    // The first call was cut soon after the second came: within 100 ms, in
    // segments, stretched for a busy machine, of what had been heard of it.
    const int cutSegments = static_cast<int>(std::ceil(Patient(std::chrono::milliseconds(kSegmentMs)).count() /
                                                       static_cast<double>(kSegmentMs)));
    EXPECT_GE(first.size(), 2u) << told;
    EXPECT_LE(static_cast<int>(first.size()), lastBeforeCut + 1 + cutSegments) << told;
    EXPECT_LT(first.size(), static_cast<size_t>(kSegments)) << "the first call was not cut: " << told;
    for (size_t seg = 0; seg < first.size(); ++seg) EXPECT_EQ(first[seg], static_cast<int>(seg)) << told;
}

TEST_F(SoundServer, NamesThatCannotBePlayedPlayTheDefaultSound) {
    SoundPlayer player;
    EXPECT_TRUE(player.Play(dir_.File("missing.wav")));
    player.WaitUntilIdle();
    // The theme's warning sound: well over 100 ms loud; silence gives no loud block.
    const auto loudBlocks = [](const std::vector<int>& heard) {
        return std::count_if(heard.begin(), heard.end(), [](int h) { return h != -1; });
    };
    EXPECT_TRUE(WaitUntilHeard([&](const std::vector<int>& heard) { return loudBlocks(heard) > 10; }, 3s))
        << loudBlocks(HeardSegments(Heard())) << " loud blocks of 10 ms heard";
}

}  // namespace

// A private server with a null sink, on a socket of its own; found by
// PULSE_SERVER, so nothing reaches a server of the desktop.
int main(int argc, char** argv) {
    TempDir runtime;
    ::setenv("HOME", runtime.Path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
    ::unsetenv("CANBERRA_DRIVER");
    const std::string socket = runtime.File("native");
    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    ChildProcess server;
    if (server.Start({"pulseaudio", "--daemonize=no", "-n", "--system=false", "--exit-idle-time=-1",
                      "--disallow-exit", "--disable-shm", "-L", "module-null-sink sink_name=null", "-L",
                      "module-native-protocol-unix auth-anonymous=1 socket=" + socket})) {
        const auto end = std::chrono::steady_clock::now() + Patient(10s);
        while (gServerSocket.empty() && server.Running() && std::chrono::steady_clock::now() < end) {
            if (RunProgram({"pactl", "info"}, 10s).exit == 0)
                gServerSocket = socket;
            else
                std::this_thread::sleep_for(50ms);
        }
    }
    const int result = RUN_ALL_TESTS();
    server.Stop();
    return result;
}
