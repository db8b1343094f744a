// SPDX-License-Identifier: GPL-2.0-or-later
// Warning sounds: the check that keeps FIFOs and devices away from the
// decoder, and a player that never makes its caller wait, even when there
// is no sound device at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "HostSession.h"
#include "SoundFixtures.h"
#include "TestTime.h"
#include "platform/linux/desktop/LinuxHost.h"
#include "platform/linux/desktop/SoundPlayer.h"

namespace {

using namespace std::chrono_literals;

std::string gAlsaConfig;  // the process's ALSA configuration: no sound card

// The ALSA library reloads its configuration when the file's inode or
// modification second changes: a new file under the same name has a new inode.
void ReplaceAlsaConfig(const std::string& text) {
    WriteWholeFile(gAlsaConfig + ".new", text);
    std::filesystem::rename(gAlsaConfig + ".new", gAlsaConfig);
}

// Runs f on a thread of its own and fails (instead of hanging the suite) when
// it has not finished within the limit.
template <typename F>
void FinishesWithin(std::chrono::milliseconds limit, F f, const std::string& what) {
    limit = Stretched(limit);
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not finish within " << limit.count() << " ms";
        std::_Exit(1);  // a blocked thread cannot be joined
    }
}

class SoundNames : public ::testing::Test {
protected:
    void SetUp() override {
        wav_ = dir_.File("alarm.wav");
        WriteWholeFile(wav_, MakeWav(800, 1000));
        fifo_ = dir_.File("fifo.wav");
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        WriteWholeFile(dir_.File("empty.wav"), "");
        ::mkdir(dir_.File("folder.wav").c_str(), 0755);
        ::symlink(fifo_.c_str(), dir_.File("link-to-fifo.wav").c_str());
        ::symlink(wav_.c_str(), dir_.File("link-to-wav.wav").c_str());
        WriteWholeFile(dir_.File("unreadable.wav"), MakeWav(800, 1000));
        ::chmod(dir_.File("unreadable.wav").c_str(), 0);
    }

    // Names that must never be handed to the decoder.
    std::vector<std::string> Unplayable() const {
        return {"",
                dir_.File("missing.wav"),
                fifo_,
                dir_.File("link-to-fifo.wav"),
                dir_.File("empty.wav"),
                dir_.File("folder.wav"),
                "/dev/zero",
                "/dev/null",
                std::string(100 * 1024, 'a'),
                dir_.File("alarm.wav\n")};
    }

    TempDir dir_;
    std::string wav_;
    std::string fifo_;
};

TEST_F(SoundNames, OnlyReadableRegularFilesOfPlausibleSizeAreOpened) {
    FinishesWithin(
        5s,
        [&] {
            for (const std::string& name : Unplayable()) {
                const int fd = OpenSoundFile(name);
                EXPECT_EQ(fd, -1) << name.substr(0, 80);
                if (fd >= 0) ::close(fd);
            }
            for (const std::string& name : {wav_, dir_.File("link-to-wav.wav")}) {
                const int fd = OpenSoundFile(name);
                EXPECT_GE(fd, 0) << name;
                if (fd >= 0) ::close(fd);
            }
        },
        "checking the names");
    if (::geteuid() != 0) {
        EXPECT_EQ(OpenSoundFile(dir_.File("unreadable.wav")), -1);  // root reads it anyway
    }
}

// The process's default ALSA device is a card that does not exist.
TEST_F(SoundNames, WithoutASoundDeviceNoCallWaitsAndOneWarningIsGiven) {
    LinuxHost host;
    testing::internal::CaptureStderr();
    std::vector<std::string> names = Unplayable();
    names.push_back(wav_);
    for (const std::string& name : names) {
        const auto start = std::chrono::steady_clock::now();
        host.sndPlaySoundA(name.c_str(), SND_ASYNC);
        EXPECT_LT(std::chrono::steady_clock::now() - start, Stretched(100ms)) << name.substr(0, 80);
    }
    SoundPlayer player;
    FinishesWithin(
        10s,
        [&] {
            for (const std::string& name : names) {
                player.Play(name);
                player.WaitUntilIdle();
            }
        },
        "playing every name without a device");
    EXPECT_FALSE(player.Play(wav_));  // the failure is known now, and not an error
    player.WaitUntilIdle();
    const std::string warnings = testing::internal::GetCapturedStderr();
    // One per player, that is one per process in the program (one host).
    size_t count = 0;
    for (size_t at = warnings.find("Calidor: cannot play sounds"); at != std::string::npos;
         at = warnings.find("Calidor: cannot play sounds", at + 1))
        ++count;
    EXPECT_LE(count, 2u) << warnings;
    EXPECT_GE(count, 1u) << warnings;
    EXPECT_EQ(warnings.find("ALSA lib"), std::string::npos) << "the ALSA library's own messages: " << warnings;
}

// Players of one process open and close their sound contexts on threads of
// their own, at moments nobody orders: the sound library's driver loading is
// process-wide, so players that fail together must not trip over each other.
// (Their warnings are left on stderr, where a crash report would go too.)
TEST_F(SoundNames, PlayersFailingAtTheSameMomentDoNotCorruptEachOther) {
    FinishesWithin(
        60s,
        [&] {
            // Each round starts the players a little further apart, so that
            // one's opening meets another's closing somewhere.
            for (int round = 0; round < 300; ++round) {
                std::vector<std::unique_ptr<SoundPlayer>> players;
                for (int i = 0; i < 3; ++i) players.push_back(std::make_unique<SoundPlayer>());
                for (auto& player : players) {
                    player->Play(wav_);
                    std::this_thread::sleep_for(std::chrono::microseconds(round % 40 * 25));
                }
                for (auto& player : players) player->WaitUntilIdle();
            }
        },
        "players failing together");
}

// A failed attempt must stay cheap on a fast tick: while the player rests the
// requests are dropped without reaching the sound system. A device that comes
// later is used once the rest is over, and both changes are said once.
TEST_F(SoundNames, AfterAFailureThePlayerRestsThenFindsADeviceThatCame) {
    const std::string sink = dir_.File("sink.raw");
    testing::internal::CaptureStderr();
    {
        SoundPlayer player;
        player.Play(wav_);
        player.WaitUntilIdle();
        const auto failedAt = std::chrono::steady_clock::now();
        // The sound card appears; the player is still resting.
        ReplaceAlsaConfig(FileSinkAlsaConfig(sink));
        for (int i = 0; i < 1000 && std::chrono::steady_clock::now() - failedAt < SoundPlayer::kFirstRest / 2; ++i) {
            EXPECT_FALSE(player.Play(wav_));
            player.WaitUntilIdle();
        }
        EXPECT_FALSE(std::filesystem::exists(sink)) << "a request during the rest reached the sound system";

        std::this_thread::sleep_until(failedAt + SoundPlayer::kFirstRest + 100ms);
        player.Play(wav_);
        player.WaitUntilIdle();
        std::string played;
        for (int i = 0; i < 100 && played.find(SampleBytes(800, 1000)) == std::string::npos; ++i) {
            std::this_thread::sleep_for(50ms);
            played = ReadWholeFile(sink);
        }
        EXPECT_NE(played.find(SampleBytes(800, 1000)), std::string::npos) << played.size() << " bytes played";
    }
    ReplaceAlsaConfig(NoDeviceAlsaConfig());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("cannot play sounds"), said.rfind("cannot play sounds")) << said;
    EXPECT_NE(said.find("cannot play sounds"), std::string::npos) << said;
    EXPECT_NE(said.find("warning sounds play again"), std::string::npos) << said;
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << "the ALSA library's own messages: " << said;
}

TEST_F(SoundNames, NullNameIsTheEmptyName) {
    LinuxHost host;
    FinishesWithin(
        1s, [&] { host.sndPlaySoundA(nullptr, SND_ASYNC); }, "a null name");
}

}  // namespace

int main(int argc, char** argv) {
    TempDir config;
    gAlsaConfig = config.File("asound.conf");
    WriteWholeFile(gAlsaConfig, NoDeviceAlsaConfig());
    ::setenv("ALSA_CONFIG_PATH", gAlsaConfig.c_str(), 1);
    ::setenv("CANBERRA_DRIVER", "alsa", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
