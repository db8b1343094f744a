// SPDX-License-Identifier: GPL-2.0-or-later
#include "SoundPlayer.h"

#include <alsa/asoundlib.h>
#include <canberra.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

// All our sounds share one id, so a new one can cancel the one still playing.
constexpr uint32_t kSoundId = 1;

// The shortest file a decoder could accept (a RIFF header alone is 12 bytes)
// and the longest we hand over; a warning sound of minutes is a wrong choice.
constexpr off_t kMinSoundFileBytes = 12;
constexpr off_t kMaxSoundFileBytes = off_t{256} << 20;

// The ALSA library writes each failure to open a device to stderr, several
// lines per attempt: without a sound card that is every alarm tick. The
// player says what matters itself.
void QuietAlsaMessages(const char*, int, const char*, int, const char*, ...) {}

// libcanberra loads and unloads its driver through libltdl, whose lists of
// loaders and modules are process-wide and unguarded: two players opening or
// closing contexts at the same moment corrupt them (a double free inside
// lt_dlexit). Every opening and closing of a context holds this lock.
std::mutex driverLoading;

void DestroyContext(ca_context* c) {
    const std::lock_guard hold(driverLoading);
    ca_context_destroy(c);
}

// A context on the first backend that opens: PulseAudio (or PipeWire's
// server for it) where one runs, else ALSA. Null when none opens.
ca_context* OpenContext(int* result) {
    const std::lock_guard hold(driverLoading);
    ca_context* c = nullptr;
    *result = ca_context_create(&c);
    if (*result != CA_SUCCESS) return nullptr;
    ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Calidor", CA_PROP_APPLICATION_ID, "calidor", nullptr);
    *result = ca_context_open(c);
    if (*result != CA_SUCCESS) {
        ca_context_destroy(c);  // the lock is held
        return nullptr;
    }
    return c;
}

// Sounds the driver is still playing, counted down by its finish callback: at
// exit the player cancels them and waits for their threads to let go, since
// the libraries those threads run in are torn down when the process ends.
std::mutex playingMutex;
std::condition_variable playingDone;
int playing = 0;

// A context that has played stays loaded for the life of the process, even
// after its sounds are cancelled and waited for: closing it unloads the driver
// under threads of its own that may still be letting go. Kept where the
// process can reach it, not merely forgotten.
void KeepForTheProcess(ca_context* context) {
    static std::mutex keeping;
    static auto* const kept = new std::vector<ca_context*>;
    const std::lock_guard hold(keeping);
    kept->push_back(context);
}

void SoundFinished(ca_context*, uint32_t, int, void*) {
    std::lock_guard lock(playingMutex);
    --playing;
    playingDone.notify_all();
}

int PlayTracked(ca_context* context, const char* key, const char* value, const char* cacheControl) {
    ca_proplist* props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS) return CA_ERROR_OOM;
    ca_proplist_sets(props, key, value);
    ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, cacheControl);
    {
        std::lock_guard lock(playingMutex);
        ++playing;
    }
    const int result = ca_context_play_full(context, kSoundId, props, SoundFinished, nullptr);
    if (result != CA_SUCCESS) SoundFinished(context, kSoundId, result, nullptr);
    ca_proplist_destroy(props);
    return result;
}

// How long the end of the process waits for a cancelled sound's thread, and
// the moment that thread still needs after its callback to leave the driver.
constexpr auto kExitWaitForSounds = std::chrono::seconds(2);
constexpr auto kDriverThreadLeaves = std::chrono::milliseconds(20);

void CancelAndWaitForSounds(ca_context* context) {
    ca_context_cancel(context, kSoundId);
    std::unique_lock lock(playingMutex);
    if (playingDone.wait_for(lock, kExitWaitForSounds, [] { return playing == 0; }))
        std::this_thread::sleep_for(kDriverThreadLeaves);
}

bool IsPlausibleSoundFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_size >= kMinSoundFileBytes && st.st_size <= kMaxSoundFileBytes;
}

}  // namespace

int OpenSoundFile(const std::string& name) {
    if (name.empty()) return -1;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !IsPlausibleSoundFile(st)) return -1;
    // Between the stat and the open the name may have been replaced by a FIFO:
    // O_NONBLOCK keeps that open from waiting for a writer, and the second
    // check on the open file decides.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !IsPlausibleSoundFile(st)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

SoundPlayer::SoundPlayer() {
    static const bool quiet = snd_lib_error_set_handler(QuietAlsaMessages) == 0;
    (void)quiet;
    worker_ = std::thread(&SoundPlayer::Run, this);
}

SoundPlayer::~SoundPlayer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

bool SoundPlayer::Play(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        if (Clock::now() < restUntil_) return false;
        pending_ = name;
    }
    wake_.notify_all();
    return !lastFailed_;
}

void SoundPlayer::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !busy_; });
}

void SoundPlayer::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || pending_; });
        if (stopping_) break;
        const std::string name = std::move(*pending_);
        pending_.reset();
        busy_ = true;
        lock.unlock();
        PlayNow(name);
        lock.lock();
        busy_ = false;
        if (!pending_) idle_.notify_all();
    }
    if (context_) retired_.push_back(std::exchange(context_, nullptr));
    for (ca_context* context : retired_) {
        CancelAndWaitForSounds(context);
        KeepForTheProcess(context);
    }
    retired_.clear();
    idle_.notify_all();
}

void SoundPlayer::PlayNow(const std::string& name) {
    int result = CA_SUCCESS;
    if (!context_) {
        context_ = OpenContext(&result);
        contextPlayed_ = false;
        if (!context_) {
            Failed(ca_strerror(result));
            return;
        }
    }
    ca_context_cancel(context_, kSoundId);

    result = CA_ERROR_NOTFOUND;
    const int fd = OpenSoundFile(name);
    if (fd >= 0) {
        // The decoder gets our checked descriptor by its /proc name: the file
        // it opens is the one checked, whatever the name points at by now.
        // It opens its own copy before ca_context_play returns.
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        result = PlayTracked(context_, CA_PROP_MEDIA_FILENAME, path.c_str(), "never");
        ::close(fd);
    }
    if (result != CA_SUCCESS) {
        result = PlayTracked(context_, CA_PROP_EVENT_ID, kDefaultSoundEvent, "volatile");
    }
    if (result == CA_SUCCESS)
        Played();
    else
        Failed(ca_strerror(result));
}

void SoundPlayer::Played() {
    contextPlayed_ = true;
    lastFailed_ = false;
    rest_ = kFirstRest;
    if (!failure_.empty()) {
        failure_.clear();
        std::fprintf(stderr, "Calidor: warning sounds play again\n");
    }
}

void SoundPlayer::Failed(const std::string& reason) {
    lastFailed_ = true;
    if (reason != failure_) {
        failure_ = reason;
        std::fprintf(stderr, "Calidor: cannot play sounds (%s); warning sounds stay silent\n", reason.c_str());
    }
    // The next attempt starts afresh, so it finds a sound server or a device
    // that has come meanwhile. A context whose sounds never played runs no
    // playback thread and can go; one that played may still be playing.
    if (context_) {
        if (contextPlayed_)
            retired_.push_back(context_);
        else
            DestroyContext(context_);
        context_ = nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        restUntil_ = Clock::now() + rest_;
        // Requests that came during the attempt go with the rest.
        pending_.reset();
    }
    rest_ = std::min(rest_ * 2, kLongestRest);
}
