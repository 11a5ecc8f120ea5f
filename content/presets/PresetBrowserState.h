// The preset browser's favourites and recents as one small per-user file,
// "BrowserState.xml" in the preset root, shared by every plug-in instance of
// the user. A change is merged into the file as it is at that moment (read,
// change, atomic write, all under one lock), so two instances that change the
// lists never erase each other's entries.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tembra::preset
{
struct BrowserLists
{
    juce::StringArray favorites; // in the order added, no duplicates
    juce::StringArray recents;   // newest first, no duplicates, at most maxRecents
};

constexpr int maxRecents = 20;

// The lists of a readable version 1 file. False (and `out` emptied) when the
// file is missing, too large, not XML, has another root or a newer version.
bool readBrowserState(const juce::File& file, BrowserLists& out);
// The same for a parsed document.
bool readBrowserState(const juce::XmlElement& root, BrowserLists& out);

// The document text: XML declaration, CR LF line ends, no byte-order mark.
juce::String browserStateText(const BrowserLists& lists);

// Writes the lists as they are, under the lock (creating the folder). True
// when the file holds them.
bool writeBrowserState(const juce::File& file, const BrowserLists& lists);

// Applies `change` to `lists` and to the lists the file holds now, writes the
// merged lists and makes them `lists`. When the file is missing or unreadable
// the change is written over `lists` as they are. False when the lock cannot
// be taken or the write fails; `lists` keep the change either way.
bool mergeBrowserStateChange(const juce::File& file, BrowserLists& lists, const std::function<void(BrowserLists&)>& change);

// The list operations.
void setFavoriteIn(BrowserLists& lists, const juce::String& id, bool favorite);
void recordRecentIn(BrowserLists& lists, const juce::String& id);
// The old ID's favourite status and recent position pass to the new ID.
void replaceIdentityIn(BrowserLists& lists, const juce::String& oldId, const juce::String& newId);
void removeIdentityIn(BrowserLists& lists, const juce::String& id);
} // namespace tembra::preset
