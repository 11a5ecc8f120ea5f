/*
 * Keeps the score table, nickname and sound switch in memory and mirrors them to one JSON file.
 * Loading starts from the defaults and overlays whatever parts of the file pass the checks, then
 * sorts. A change takes the lock, reloads, edits and saves, in that order, so that it builds on
 * what other instances have written. Loading and writing use the same set of keys and the same
 * version number, so the two sides must change together.
 */
#include "ui/game/ViduduVozorScores.h"

#include "services/platform/InterProcessFileLock.h"
#include "services/platform/SafeJsonReader.h"
#include "ui/foundation/PreferenceFiles.h"
#include "services/platform/RegularFileInput.h"

#include <algorithm>
#include <cwctype>

namespace tembra::ui
{
namespace
{
const juce::Identifier versionKey { "version" }, nickKey { "nick" }, soundKey { "sound" }, scoresKey { "scores" },
    scoreKey { "score" }, difficultyKey { "difficulty" }, levelKey { "level" };

constexpr int maxKeptCharacters = 16;

// ASCII is decided by a short fixed list and everything above it by the C library's alphanumeric
// test. U+FFFD, the replacement character for undecodable text, is dropped.
bool keepCharacter(juce::juce_wchar c)
{
    if (c < 0x80)
        return juce::CharacterFunctions::isLetterOrDigit(c) || c == ' ' || c == '-' || c == '.' || c == '_';
    if (c == 0xFFFD)
        return false;
    return std::iswalnum(static_cast<std::wint_t>(c)) != 0;
}

bool isInt32(const juce::var& v)
{
    // Deliberately narrower than an integer test of both widths: a 64-bit value is refused, so the
    // later casts to int lose nothing.
    return v.isInt();
}
} // namespace

juce::File ViduduVozorScores::defaultFile()
{
    return preferences::file("vidudu-vozor.json");
}

juce::String ViduduVozorScores::lockName(const juce::File& scoreFile)
{
    // Unsigned arithmetic, so long paths simply wrap. For the path "/a" the steps give 47, then 47
    // * 101 + 97 = 4844, and the name ends in "12ec". Instances meet on the same lock only if
    // their path text is identical, and changing this formula would separate them from instances
    // that use the old one.
    std::uint64_t h = 0;
    const auto path = scoreFile.getFullPathName();
    for (auto p = path.getCharPointer(); !p.isEmpty();)
        h = h * 101u + static_cast<std::uint64_t>(p.getAndAdvance());
    return "Tembra3.ViduduVozor." + juce::String::toHexString(static_cast<juce::uint64>(h));
}

ViduduVozorScores::ViduduVozorScores() : ViduduVozorScores(defaultFile()) {}

ViduduVozorScores::ViduduVozorScores(juce::File scoreFile) : file(std::move(scoreFile))
{
    reload();
}

void ViduduVozorScores::resetToDefaults()
{
    entries.clear();
    nick = "PLAYER";
    sound = true;
}

juce::String ViduduVozorScores::cleanNick(const juce::String& text)
{
    juce::String kept;
    int count = 0;
    // Only kept characters count towards the limit, and spaces are among them. "  Ann<3  " becomes
    // "Ann3", while sixteen spaces followed by "Bo" fill the quota, trim to nothing and give
    // "PLAYER".
    for (auto p = text.getCharPointer(); !p.isEmpty() && count < maxKeptCharacters;)
    {
        const auto c = p.getAndAdvance();
        if (!keepCharacter(c))
            continue;
        kept += juce::String::charToString(c);
        ++count;
    }
    kept = kept.trim();
    return kept.isEmpty() ? juce::String("PLAYER") : kept;
}

void ViduduVozorScores::reload()
{
    // Resetting first means each early return below leaves the defaults rather than the previous
    // state.
    resetToDefaults();
    if (!file.existsAsFile() || file.getSize() > static_cast<juce::int64>(maxFileBytes))
        return;
    juce::MemoryBlock bytes;
    if (platform::readRegularFile(file, maxFileBytes, bytes) != platform::FileOpenError::none)
        return;
    loadFromBytes(bytes.getData(), bytes.getSize());
}

void ViduduVozorScores::loadFromBytes(const void* data, std::size_t size)
{
    resetToDefaults();
    const auto root = platform::parseJsonBytes(data, size, platform::JsonReadLimits { maxFileBytes, 8 });
    // A missing version reads as 0 and is refused like any other version but 1. An array also
    // passes isObject, but it has no properties and so fails here too.
    if (!root.isObject() || static_cast<int>(root.getProperty(versionKey, 0)) != 1)
        return;
    if (const auto& s = root.getProperty(soundKey, {}); s.isBool())
        sound = static_cast<bool>(s);
    if (const auto& n = root.getProperty(nickKey, {}); n.isString())
        nick = cleanNick(n.toString());
    // The pointer outlives the temporary value because JUCE shares the array by reference count
    // and root still holds it.
    if (const auto* list = root.getProperty(scoresKey, {}).getArray())
    {
        for (const auto& item : *list)
        {
            const auto& score = item.getProperty(scoreKey, {});
            const auto& level = item.getProperty(levelKey, {});
            const auto& name = item.getProperty(nickKey, {});
            // A bad row is skipped and the others are kept, so one damaged entry does not cost the
            // player the table.
            if (!isInt32(score) || !isInt32(level) || !name.isString())
                continue;
            const int s = static_cast<int>(score), l = static_cast<int>(level);
            if (s < 1 || s > maxScore || l < 1 || l > maxLevel)
                continue;
            // A row without a difficulty reads as 0; values outside 0 to 2 are pulled to the
            // nearer end.
            const int d = static_cast<int>(item.getProperty(difficultyKey, 0));
            entries.push_back({ cleanNick(name.toString()), s, l, std::clamp(d, 0, 2) });
        }
    }
    sort();
}

void ViduduVozorScores::sort()
{
    // Stability decides ties: submit appends the new run last, so it ranks below earlier runs with
    // the same score. If ten entries all stand at 500, another 500 lands eleventh and is cut.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.score > b.score; });
    if (entries.size() > tableSize)
        entries.resize(tableSize);
}

namespace
{
// Each new DynamicObject is owned by the var it is wrapped in, through its reference count, so
// nothing here is deleted by hand.
juce::var fileValue(const juce::String& nick, bool sound, const std::vector<ViduduVozorScores::Entry>& entries)
{
    juce::Array<juce::var> list;
    for (const auto& e : entries)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty(nickKey, e.nick);
        object->setProperty(scoreKey, e.score);
        object->setProperty(difficultyKey, e.difficulty);
        object->setProperty(levelKey, e.level);
        list.add(juce::var(object));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty(versionKey, 1);
    root->setProperty(nickKey, nick);
    root->setProperty(soundKey, sound);
    root->setProperty(scoresKey, list);
    return juce::var(root);
}
} // namespace

juce::String ViduduVozorScores::fileText() const
{
    return preferences::fileText(fileValue(nick, sound, entries));
}

bool ViduduVozorScores::save()
{
    return preferences::write(file, fileValue(nick, sound, entries));
}

bool ViduduVozorScores::submit(const juce::String& nickname, int score, int level, int difficulty)
{
    // Checked before the lock, so a run that cannot be stored never waits for it.
    if (score < 1 || score > maxScore || level < 1 || level > maxLevel)
        return false;
    // Held until the function returns, which keeps the reload and the save inside one locked span.
    platform::ScopedInterProcessFileLock lock(lockName(file), lockTimeoutMs);
    if (!lock.isHeld())
        return false;
    // Must come before the edits: it replaces the nickname and entries with the file's, so
    // anything set earlier would be lost, and without it the save would overwrite rows added by
    // other instances.
    reload();
    nick = cleanNick(nickname);
    entries.push_back({ nick, score, level, std::clamp(difficulty, 0, 2) });
    sort();
    // If the write fails, the run stays in the in-memory table until the next reload.
    return save();
}

bool ViduduVozorScores::setSound(bool on)
{
    platform::ScopedInterProcessFileLock lock(lockName(file), lockTimeoutMs);
    if (!lock.isHeld())
        return false;
    // Brings in scores saved elsewhere, since save writes the whole table and not just the switch.
    reload();
    sound = on;
    return save();
}
} // namespace tembra::ui
