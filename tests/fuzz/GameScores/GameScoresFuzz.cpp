// Any bytes as the game's score file: at most ten entries, best first, each
// in range with a cleaned nickname, and a table that reads back the same from
// the text it is written as.
#include "ui/game/ViduduVozorScores.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
bool sameTable(const tembra::ui::ViduduVozorScores& a, const tembra::ui::ViduduVozorScores& b)
{
    if (a.getNick() != b.getNick() || a.getSound() != b.getSound() || a.getEntries().size() != b.getEntries().size())
        return false;
    for (std::size_t i = 0; i < a.getEntries().size(); ++i)
    {
        const auto &x = a.getEntries()[i], &y = b.getEntries()[i];
        if (x.nick != y.nick || x.score != y.score || x.level != y.level || x.difficulty != y.difficulty)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using tembra::ui::ViduduVozorScores;
    ViduduVozorScores table(juce::File("/nonexistent/Tembra3/vidudu-vozor.json"));
    table.loadFromBytes(data, size);
    const auto& entries = table.getEntries();
    if (entries.size() > ViduduVozorScores::tableSize)
        std::abort();
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        if (e.score < 1 || e.score > ViduduVozorScores::maxScore || e.level < 1 || e.level > ViduduVozorScores::maxLevel
            || e.difficulty < 0 || e.difficulty > 2 || ViduduVozorScores::cleanNick(e.nick) != e.nick)
            std::abort();
        if (i > 0 && entries[i - 1].score < e.score)
            std::abort();
    }
    if (ViduduVozorScores::cleanNick(table.getNick()) != table.getNick())
        std::abort();
    const auto text = table.fileText();
    ViduduVozorScores again(juce::File("/nonexistent/Tembra3/vidudu-vozor.json"));
    again.loadFromBytes(text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (!sameTable(table, again))
        std::abort();
    return 0;
}
