// Warning sounds through libcanberra, played on a thread of their own.
//
// The alarm plays its sound from inside a timer tick, so asking for a sound
// must never wait: not for the sound system to open, not for a file on a slow
// disk, and never on a FIFO or a device that somebody named as the sound file.
// Play() only hands the name to the player thread and returns. The newest
// request wins: one still waiting is replaced, one still playing is cancelled.
//
// A name that cannot be played (missing, empty, not a regular file, not a
// sound the decoder accepts) plays the sound theme's warning sound instead,
// as Windows plays its default sound for a name it cannot play.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct ca_context;

class SoundPlayer {
public:
    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Queues name for playing. Returns false when the last sound could not be
    // played at all (no sound device): the caller has nothing to act on, and
    // the player keeps trying, since a device may come later.
    bool Play(const std::string& name);

    // Waits until every queued request has been handed to the sound system
    // (tests use it; the program never waits).
    void WaitUntilIdle();

private:
    void Run();
    void PlayNow(const std::string& name);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<std::string> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    std::atomic<bool> lastFailed_{false};
    bool warned_ = false;
    ca_context* context_ = nullptr;
    std::thread worker_;
};

// Opens name for reading when it is a sound file worth handing to the
// decoder: a readable regular file of plausible size. Anything else (a FIFO,
// a device, a directory) is turned down from its metadata alone, without
// being opened. Returns the descriptor, or -1.
int OpenSoundFile(const std::string& name);

// The sound theme's event played when the named file cannot be.
inline constexpr const char* kDefaultSoundEvent = "dialog-warning";
