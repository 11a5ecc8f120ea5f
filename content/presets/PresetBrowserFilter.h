// The preset browser's matching rules: given the rows of the preset list and
// the drawer's filter settings, the indices of the rows to show. Cheap
// criteria come first; a row's searchable text is built only when the search
// has words and the row passed everything else. Byte-wise ASCII folding only,
// so non-ASCII letters compare exactly. Pure; run on the message thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tembra::preset
{
struct BrowserItem
{
    std::string id; // not searched
    std::string name;
    std::string type;
    std::string bank;
    std::string author;
    std::string description;
    std::string character;
    std::string genre;
    std::string tags;
    int brightness = 0;
    int motion = 0;
    int cpu = 0;
    bool mpe = false;
    bool factory = false;
    bool pack = false;
    bool favourite = false;
    bool legacy = false;
    int recentRank = -1; // 0 for the most recent, -1 when not recent
};

// The drawer's combo boxes by item position.
enum class BrowserSource : int
{
    all = 0,
    factory = 1,
    user = 2, // neither factory nor pack rows
    packs = 3,
};

enum class BrowserBand : int
{
    any = 0,
    low = 1,  // score below 34
    mid = 2,  // clamped score 34..66
    high = 3, // score 67 or more (any value from 3 up)
};

enum class BrowserMpe : int
{
    any = 0,
    only = 1,
    without = 2,
};

struct BrowserFilter
{
    std::string search;
    std::string type; // used only when `types` is empty
    std::string bank;
    std::string character;
    std::string genre;
    int source = static_cast<int>(BrowserSource::all);
    int brightness = static_cast<int>(BrowserBand::any);
    int motion = static_cast<int>(BrowserBand::any);
    int cpu = static_cast<int>(BrowserBand::any);
    int mpe = static_cast<int>(BrowserMpe::any);
    bool favouritesOnly = false;
    bool recentsOnly = false;
    std::vector<std::string> types;
};

// Positions in `items` of the matching rows, in input order, or by recent
// rank (most recent first) when `recentsOnly` is set.
std::vector<std::size_t> filterPresetBrowser(const std::vector<BrowserItem>& items, const BrowserFilter& filter);

bool browserMatches(const BrowserItem& item, const BrowserFilter& filter);

// Same length and equal after lowering ASCII A-Z.
bool browserTextEquals(std::string_view a, std::string_view b) noexcept;
} // namespace tembra::preset
