// Any bytes as a reply of the game's ranking service, read by every reply
// reader: nothing is accepted outside its bounds, and the world list holds at
// most twenty rows with cleaned nicknames and difficulties from 0 to 2.
#include "ui/game/ViduduVozorRankingReplies.h"
#include "ui/game/ViduduVozorScores.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace ranking = tembra::ui::ranking;
    using tembra::ui::ViduduVozorScores;
    const auto reply = ranking::parseReply(data, size);
    if (size > static_cast<std::size_t>(tembra::ui::ViduduVozorOnline::maxReplyBytes) && !reply.isVoid())
        std::abort();
    for (const bool replayMode : { false, true })
        if (const auto start = ranking::readStart(reply, 5, replayMode, 77))
            if (start->seed == 0 || (replayMode && start->seed != 77) || !ranking::validTicket(start->ticket))
                std::abort();
    if (const auto checkpoint = ranking::readCheckpoint(reply, 480, 1200, 2))
        if (checkpoint->frames != 480 || !ranking::validTicket(checkpoint->ticket))
            std::abort();
    ranking::readFinish(reply, 1200, 2);
    if (const auto world = ranking::readWorld(reply))
    {
        if (world->size() > static_cast<std::size_t>(ranking::maxWorldEntries))
            std::abort();
        for (const auto& e : *world)
            if (e.difficulty < 0 || e.difficulty > 2 || e.score < 1 || e.level < 1 || e.seconds < 0 || e.seconds > 600
                || e.date.length() != ranking::dateCharacters || ViduduVozorScores::cleanNick(e.nick) != e.nick)
                std::abort();
    }
    return 0;
}
