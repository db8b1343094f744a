// SPDX-License-Identifier: GPL-2.0-or-later
// Sound files and ALSA configurations for the sound tests.
#pragma once

#include <cstdint>
#include <string>

// A mono 16-bit PCM WAV file of `samples` samples at 8000 Hz, every sample
// `value`, so its data is easy to find again in what reached the sink.
std::string MakeWav(std::uint32_t samples, std::int16_t value);
// The raw sample bytes of such a file.
std::string SampleBytes(std::uint32_t samples, std::int16_t value);

// An ALSA configuration (for ALSA_CONFIG_PATH, replacing the system's) whose
// default device writes everything played to sinkFile.
std::string FileSinkAlsaConfig(const std::string& sinkFile);
// One whose default device is a sound card that does not exist.
std::string NoDeviceAlsaConfig();
