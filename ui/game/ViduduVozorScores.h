// The game's local top ten, last nickname and sound switch: one small JSON
// file per user ("vidudu-vozor.json" in the Preferences folder), shared by
// every plug-in instance and host process. Each change is a read-modify-write
// under the named inter-process lock, so two instances saving together both
// land in the file; the file is replaced whole, so an unlocked reload never
// sees half a write. [message]
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tembra::ui
{
class ViduduVozorScores
{
public:
    struct Entry
    {
        juce::String nick;
        std::int32_t score = 0;
        std::int32_t level = 1;
        std::int32_t difficulty = 0;
    };

    static constexpr std::size_t maxFileBytes = 16384;
    static constexpr std::size_t tableSize = 10;
    static constexpr std::int32_t maxScore = 1000000000;
    static constexpr std::int32_t maxLevel = 1000000;
    static constexpr int lockTimeoutMs = 250;

    // <user data folder>/Preferences/vidudu-vozor.json
    static juce::File defaultFile();
    // "Tembra3.ViduduVozor." + the hexadecimal path hash (h = h * 101 + code point).
    static juce::String lockName(const juce::File& scoreFile);

    // Reads the default file.
    ViduduVozorScores();
    // Reads this file (tests).
    explicit ViduduVozorScores(juce::File scoreFile);

    // Replaces the in-memory state from the file; anything unreadable gives
    // the defaults (no entries, "PLAYER", sound on).
    void reload();
    // Letters, digits (any script), space, "-", "." and "_"; at most 16 kept,
    // then trimmed; empty becomes "PLAYER".
    static juce::String cleanNick(const juce::String& text);
    // Stable by score, best first; keeps ten.
    void sort();
    // Writes the file through a temporary file; call under the lock.
    bool save();

    // Adds a finished run (reload, add, sort, save under the lock). False when
    // the score or level is out of range, the lock is not had in 250 ms or the
    // write fails; true also when the run did not make the top ten.
    bool submit(const juce::String& nickname, int score, int level, int difficulty);
    // Stores the sound switch the same way.
    bool setSound(bool on);

    // The parse of file bytes alone (reload and the fuzz target).
    void loadFromBytes(const void* data, std::size_t size);
    // The text save writes.
    juce::String fileText() const;

    const juce::File& getFile() const noexcept { return file; }
    const std::vector<Entry>& getEntries() const noexcept { return entries; }
    const juce::String& getNick() const noexcept { return nick; }
    bool getSound() const noexcept { return sound; }

private:
    void resetToDefaults();

    juce::File file;
    std::vector<Entry> entries;
    juce::String nick { "PLAYER" };
    bool sound = true;
};
} // namespace tembra::ui
