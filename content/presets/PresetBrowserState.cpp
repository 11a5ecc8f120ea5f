/*
 * Keeps the browser's favourites and recents as lists of preset ids in an XML file that several
 * instances may share. Reading fills a BrowserLists from the elements; writing replaces the file
 * under an inter-process lock. mergeBrowserStateChange applies one edit to what the file holds
 * now, so changes saved by others survive. The functions ending in In edit lists in memory only
 * and suit that edit.
 */
#include "content/presets/PresetBrowserState.h"
#include "content/presets/PresetIdentityHelpers.h"
#include "services/platform/AtomicFileWrite.h"
#include "services/platform/InterProcessFileLock.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/XmlTreeAccess.h"

namespace tembra::preset
{
namespace
{
constexpr const char* rootTag = "Tembra3PresetBrowserState";
constexpr int lockTimeoutMs = 2000;

platform::XmlReadLimits browserStateLimits()
{
    platform::XmlReadLimits limits;
    limits.maxBytes = 4u << 20;
    limits.maxDepth = 8;
    limits.maxElements = 200000;
    return limits;
}

// One lock per file, so instances that point at other folders never wait.
juce::String lockName(const juce::File& file)
{
    return "Tembra3BrowserState-" + juce::String(sha256Hex(file.getFullPathName().toStdString()));
}

// The caller must already hold the file's lock. The folder is created on the first write, and
// failing to create it is reported as false.
bool writeUnlocked(const juce::File& file, const BrowserLists& lists)
{
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return false;
    const auto text = browserStateText(lists);
    return platform::writeFileAtomically(file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

// Clears out first, so a false return leaves it empty, not half filled. A missing version reads as
// 1; version 2 or later is refused.
bool readBrowserState(const juce::XmlElement& root, BrowserLists& out)
{
    out = {};
    if (!tembra::platform::hasTag(root, rootTag) || root.getIntAttribute("version", 1) > 1)
        return false;
    for (const auto* child : root.getChildIterator())
    {
        const auto id = child->getStringAttribute("id");
        if (id.isEmpty())
            continue;
        // The first occurrence of an id wins. Once maxRecents is reached later entries are
        // skipped, which keeps the newest, as recordRecentIn puts those in front.
        if (tembra::platform::hasTag(*child, "Favorite"))
            out.favorites.addIfNotAlreadyThere(id);
        else if (tembra::platform::hasTag(*child, "Recent") && !out.recents.contains(id) && out.recents.size() < maxRecents)
            out.recents.add(id);
    }
    return true;
}

bool readBrowserState(const juce::File& file, BrowserLists& out)
{
    out = {};
    const auto root = platform::readXmlFile(file, browserStateLimits());
    return root != nullptr && readBrowserState(*root, out);
}

juce::String browserStateText(const BrowserLists& lists)
{
    juce::XmlElement root(rootTag);
    root.setAttribute("version", 1);
    for (const auto& id : lists.favorites)
        root.createNewChildElement("Favorite")->setAttribute("id", id);
    for (const auto& id : lists.recents)
        root.createNewChildElement("Recent")->setAttribute("id", id);
    return root.toString(); // declaration first, CR LF
}

// Replaces the file with exactly these lists without reading it first; use mergeBrowserStateChange
// to keep what other instances saved.
bool writeBrowserState(const juce::File& file, const BrowserLists& lists)
{
    platform::ScopedInterProcessFileLock lock(lockName(file), lockTimeoutMs);
    return lock.isHeld() && writeUnlocked(file, lists);
}

bool mergeBrowserStateChange(const juce::File& file, BrowserLists& lists, const std::function<void(BrowserLists&)>& change)
{
    // Runs before the lock is tried, so the caller's lists hold the edit even when this returns
    // false. The same function may run again below on the file's lists, so it must depend only on
    // the lists it is given.
    change(lists);
    platform::ScopedInterProcessFileLock lock(lockName(file), lockTimeoutMs);
    if (!lock.isHeld())
        return false;
    // Read and write happen under one lock, so no other holder can save in between. If the read
    // fails, the caller's lists, already edited above, are written instead.
    BrowserLists current;
    if (readBrowserState(file, current))
    {
        change(current);
        lists = current;
    }
    return writeUnlocked(file, lists);
}

void setFavoriteIn(BrowserLists& lists, const juce::String& id, bool favorite)
{
    if (favorite)
        lists.favorites.addIfNotAlreadyThere(id);
    else
        lists.favorites.removeString(id);
}

// Removing the id first moves it to the front without a duplicate: recording C in A, B, C gives C,
// A, B. Overflow is dropped from the oldest end.
void recordRecentIn(BrowserLists& lists, const juce::String& id)
{
    lists.recents.removeString(id);
    lists.recents.insert(0, id);
    while (lists.recents.size() > maxRecents)
        lists.recents.remove(lists.recents.size() - 1);
}

void replaceIdentityIn(BrowserLists& lists, const juce::String& oldId, const juce::String& newId)
{
    // Both lookups must precede removeIdentityIn, which erases what they find. Replacing B by D in
    // recents A, B, C gives A, D, C; if D is already listed it keeps its own place. A favourite
    // moves to the end of its list.
    const bool favourite = lists.favorites.contains(oldId);
    const int position = lists.recents.indexOf(oldId);
    removeIdentityIn(lists, oldId);
    if (favourite && !lists.favorites.contains(newId))
        lists.favorites.add(newId);
    if (position >= 0 && !lists.recents.contains(newId))
        lists.recents.insert(juce::jmin(position, lists.recents.size()), newId);
}

void removeIdentityIn(BrowserLists& lists, const juce::String& id)
{
    lists.favorites.removeString(id);
    lists.recents.removeString(id);
}
} // namespace tembra::preset
