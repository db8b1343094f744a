// SPDX-License-Identifier: GPL-2.0-or-later
#include "SoundFixtures.h"

namespace {

// Least significant byte first, as WAV stores numbers: 0x00001234 becomes 34 12 00 00.
void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

}  // namespace

// Each sample is the two's-complement bits of value, low byte first, so the result is 2 × samples
// bytes; -1 gives FF FF.
std::string SampleBytes(std::uint32_t samples, std::int16_t value) {
    std::string data;
    for (std::uint32_t i = 0; i < samples; ++i) Put16(data, static_cast<std::uint16_t>(value));
    return data;
}

std::string MakeWav(std::uint32_t samples, std::int16_t value) {
    const std::string data = SampleBytes(samples, value);
    std::string wav = "RIFF";
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of fmt chunk and 8 of data
    // header make 36. With 800 samples, 1600 data bytes give 1636.
    Put32(wav, static_cast<std::uint32_t>(36 + data.size()));
    wav += "WAVEfmt ";
    // 16 is the length of the PCM fmt chunk body that follows.
    Put32(wav, 16);
    Put16(wav, 1);         // PCM
    Put16(wav, 1);         // mono
    Put32(wav, 8000);      // samples per second
    Put32(wav, 8000 * 2);  // bytes per second
    Put16(wav, 2);         // bytes per frame
    Put16(wav, 16);        // bits per sample
    wav += "data";
    Put32(wav, static_cast<std::uint32_t>(data.size()));
    return wav + data;
}

// The file plugin writes everything played to sinkFile as raw samples, then hands it to a null
// device that discards it.
std::string FileSinkAlsaConfig(const std::string& sinkFile) {
    return "pcm.!default {\n"
           "  type file\n"
           "  slave.pcm { type null }\n"
           "  file \"" +
           sinkFile +
           "\"\n"
           "  format \"raw\"\n"
           "}\n";
}

std::string NoDeviceAlsaConfig() { return "pcm.!default {\n  type hw\n  card 31\n}\n"; }
