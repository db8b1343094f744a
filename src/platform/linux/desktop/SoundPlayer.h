// SPDX-License-Identifier: GPL-2.0-or-later
// Warning sounds through libcanberra, played on a thread of their own.
//
// The alarm plays its sound from inside a timer tick, so asking for a sound
// must never wait: not for the sound system to open, not for a file on a slow
// disk, and never on a FIFO or a device that somebody named as the sound file.
// Play() only hands the name to the player thread and returns. The newest
// request wins: one still waiting is replaced, one still playing is cancelled
// (by the sound server: libcanberra's PulseAudio backend, which PipeWire
// serves too, cancels; its bare ALSA backend cannot, and is used only where
// no sound server runs).
//
// A name that cannot be played (missing, empty, not a regular file, not a
// sound the decoder accepts) plays the sound theme's warning sound instead,
// as Windows plays its default sound for a name it cannot play.
//
// Without a sound device every alarm tick would fail again: the failure is
// said once on stderr (again only when its reason changes, and once when
// sounds play again), and the player rests before it tries again, longer
// after each failure, so a failing attempt costs next to nothing while a
// device that appears later is still found.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct ca_context;

class SoundPlayer {
public:
    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Queues name for playing. Returns false when the last sound could not be
    // played at all (no sound device): the caller has nothing to act on. A
    // request while the player rests after a failure is dropped.
    bool Play(const std::string& name);

    // The rest after the first failure, doubled after each further one up
    // to the longest.
    static constexpr std::chrono::milliseconds kFirstRest{2000};
    static constexpr std::chrono::milliseconds kLongestRest{30000};

    // Waits until every queued request has been handed to the sound system
    // (tests use it; the program never waits).
    void WaitUntilIdle();

private:
    using Clock = std::chrono::steady_clock;

    void Run();
    void PlayNow(const std::string& name);
    void Played();
    void Failed(const std::string& reason);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<std::string> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    Clock::time_point restUntil_{};  // under mutex_
    std::atomic<bool> lastFailed_{false};

    // The player thread's own.
    ca_context* context_ = nullptr;
    bool contextPlayed_ = false;
    // Contexts given up after a failure that once played: a sound of theirs
    // may still run, so they are cancelled at the end, not destroyed.
    std::vector<ca_context*> retired_;
    std::string failure_;  // the reason said last; empty while sounds play
    std::chrono::milliseconds rest_ = kFirstRest;
    std::thread worker_;
};

// Opens name for reading when it is a sound file worth handing to the
// decoder: a readable regular file of plausible size. Anything else (a FIFO,
// a device, a directory) is turned down from its metadata alone, without
// being opened. Returns the descriptor, or -1.
int OpenSoundFile(const std::string& name);

// The sound theme's event played when the named file cannot be.
inline constexpr const char* kDefaultSoundEvent = "dialog-warning";
