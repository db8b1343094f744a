// SPDX-License-Identifier: GPL-2.0-or-later
// Warning sounds reach a sound device: an ALSA device that writes what it is
// given to a file stands in for the sound card.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "HostSession.h"
#include "SoundFixtures.h"
#include "TestTime.h"
#include "platform/linux/desktop/LinuxHost.h"
#include "platform/linux/desktop/SoundPlayer.h"

namespace {

using namespace std::chrono_literals;

std::string gSink;  // the file the default ALSA device writes to

class SoundSink : public ::testing::Test {
protected:
    void SetUp() override { ::unlink(gSink.c_str()); }

    // What the device received once it holds `expected` (when given) and has
    // stopped growing: a player held back by a busy machine may pause for a
    // moment in the middle of a sound.
    std::string Played(const std::string& expected = {}) {
        const auto deadline = std::chrono::steady_clock::now() + Stretched(20s);
        std::string last;
        auto grew = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
            const std::string now = ReadWholeFile(gSink);
            if (now != last) {
                last = now;
                grew = std::chrono::steady_clock::now();
                continue;
            }
            const bool complete = expected.empty() || now.find(expected) != std::string::npos;
            if (!now.empty() && complete && std::chrono::steady_clock::now() - grew >= 500ms) break;
        }
        return last;
    }

    TempDir dir_;
};

TEST_F(SoundSink, WavFileIsPlayed) {
    const std::string wav = dir_.File("alarm.wav");
    WriteWholeFile(wav, MakeWav(4000, 0x1234));
    SoundPlayer player;
    EXPECT_TRUE(player.Play(wav));
    player.WaitUntilIdle();
    const std::string played = Played(SampleBytes(4000, 0x1234));
    EXPECT_NE(played.find(SampleBytes(4000, 0x1234)), std::string::npos) << played.size() << " bytes played";
}

TEST_F(SoundSink, NamesThatCannotBePlayedPlayTheDefaultSound) {
    const std::string corrupt = dir_.File("corrupt.wav");
    WriteWholeFile(corrupt, "RIFFxxxxWAVEjunkjunkjunkjunkjunk");
    const std::string fifo = dir_.File("fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SoundPlayer player;
    for (const std::string& name : {std::string(), dir_.File("missing.wav"), corrupt, fifo}) {
        ::unlink(gSink.c_str());
        player.Play(name);
        player.WaitUntilIdle();
        // The theme's warning sound lasts a fraction of a second: thousands of bytes.
        EXPECT_GT(Played().size(), 4000u) << "for " << name;
    }
}

TEST_F(SoundSink, HostPlaysTheNamedFileInTheBackground) {
    const std::string wav = dir_.File("alarm.wav");
    WriteWholeFile(wav, MakeWav(4000, 0x0F0F));
    LinuxHost host;
    const auto start = std::chrono::steady_clock::now();
    host.sndPlaySoundA(wav.c_str(), SND_ASYNC);
    EXPECT_LT(std::chrono::steady_clock::now() - start, Stretched(100ms));
    EXPECT_NE(Played(SampleBytes(4000, 0x0F0F)).find(SampleBytes(4000, 0x0F0F)), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
    TempDir dir;
    gSink = dir.File("sink.raw");
    const std::string path = dir.File("asound.conf");
    WriteWholeFile(path, FileSinkAlsaConfig(gSink));
    ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    ::setenv("CANBERRA_DRIVER", "alsa", 1);
    ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
