/*
 * Exercises the audio engine against real files in a throwaway folder, first without a device and
 * then with SDL's dummy one. The fixture builds the folder, points a FileUtils at it and catches
 * log lines in a vector, so tests can check both the returned result and what was reported.
 * Without a device a play ends up in the engine's record; with one, the record stays empty and the
 * file must really load.
 */
#include "stage/AudioEngine.h"
#include "stage/FileUtils.h"
#include "stage/Log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using stage::AudioEngine;

namespace {

// A valid PCM WAV file: 16-bit mono, 8 kHz, a short square wave.
void writeWav(const fs::path& path)
{
    // At 8000 samples a second, 800 samples last a tenth of a second. Two bytes apiece make 1600
    // bytes of data behind a 44-byte header.
    const std::uint32_t samples = 800;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 + 1600 = 1636 for a file of 1644 bytes.
    u32(36 + samples * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>((i / 20) % 2 ? 8000 : -8000));
}

class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X characters in place, so the string must be writable and root can
        // be taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "audio-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "assets" / "sounds");
        writeWav(root / "assets" / "sounds" / "bite.wav");
        std::ofstream(root / "assets" / "broken.wav") << "not a sound";
        files.setResourceRoot(root.string());
        files.setSearchPaths({ "assets/", "assets/sounds/" });
        previousSink = stage::setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override
    {
        // The sink captures this fixture, so it has to be replaced before the fixture is
        // destroyed.
        stage::setLogSink(previousSink);
        fs::remove_all(root);
    }

    fs::path root;
    stage::FileUtils files;
    std::vector<std::string> logged;
    stage::LogSink previousSink;
};

} // namespace

TEST_F(AudioEngineTest, WithoutADevicePlaysAreRecordedAndMissingFilesLogged)
{
    AudioEngine audio(&files);
    EXPECT_FALSE(audio.isDeviceEnabled());
    EXPECT_TRUE(audio.playEffect("bite.wav"));
    EXPECT_FALSE(audio.playEffect("missing.mp3"));
    EXPECT_FALSE(audio.playEffect("../outside.wav"));
    EXPECT_TRUE(audio.playEffect("bite.wav"));

    // Failed plays are recorded too, with an empty full path, which is why four calls give four
    // entries.
    const auto& played = audio.getPlayedEffects();
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(played[0].fileName, "bite.wav");
    EXPECT_EQ(played[0].fullPath, (root / "assets/sounds/bite.wav").string());
    EXPECT_EQ(played[1].fileName, "missing.mp3");
    EXPECT_EQ(played[1].fullPath, "");
    EXPECT_EQ(played[2].fullPath, "");
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged[0].find("missing.mp3"), std::string::npos) << logged[0];

    audio.clearPlayedEffects();
    EXPECT_TRUE(audio.getPlayedEffects().empty());
}

TEST_F(AudioEngineTest, RecordKeepsOnlyTheNewestPlays)
{
    AudioEngine audio(&files);
    // Five plays too many, and just the last, at index kMaxRecordedEffects + 4, is bite.wav.
    // Finding it at the back shows that old entries make room for new ones.
    for (std::size_t i = 0; i < AudioEngine::kMaxRecordedEffects + 5; ++i)
        audio.playEffect(i == AudioEngine::kMaxRecordedEffects + 4 ? "bite.wav" : "missing");
    EXPECT_EQ(audio.getPlayedEffects().size(), AudioEngine::kMaxRecordedEffects);
    EXPECT_EQ(audio.getPlayedEffects().back().fileName, "bite.wav");
}

TEST_F(AudioEngineTest, WithTheDummyDeviceRealFilesPlayAndBadOnesAreSkipped)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioEngine audio(&files);
    // SDL always has its dummy driver; a device that does not open is a failure here, never a
    // skip that would count as a pass.
    ASSERT_TRUE(audio.enableDevice()) << "the dummy audio device did not open: "
                                      << (logged.empty() ? "" : logged.back());
    EXPECT_TRUE(audio.playEffect("bite.wav"));
    EXPECT_TRUE(audio.playEffect("bite.wav")); // loaded once, played again
    EXPECT_FALSE(audio.playEffect("broken.wav"));
    EXPECT_FALSE(audio.playEffect("missing.wav"));
    EXPECT_TRUE(audio.getPlayedEffects().empty());
    // One line for the broken file and one for the missing file; opening the device and the good
    // plays logged nothing.
    EXPECT_EQ(logged.size(), 2u);
}
