// Warning sounds reach a sound device: an ALSA device that writes what it is
// given to a file stands in for the sound card.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ChildProcess.h"
#include "SoundFixtures.h"
#include "platform/desktop/LinuxHost.h"
#include "platform/desktop/SoundPlayer.h"

namespace {

using namespace std::chrono_literals;

std::string gSink;  // the file the default ALSA device writes to

class SoundSink : public ::testing::Test {
protected:
    void SetUp() override { ::unlink(gSink.c_str()); }

    // What the device received once it has stopped growing.
    std::string Played() {
        std::string last;
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(50ms);
            const std::string now = ReadWholeFile(gSink);
            if (!now.empty() && now == last) return now;
            last = now;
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
    const std::string played = Played();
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
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_NE(Played().find(SampleBytes(4000, 0x0F0F)), std::string::npos);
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
