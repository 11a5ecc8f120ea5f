// A small English/German catalogue in the embedded catalogue's JSON form, for
// tests that switch language without the generated tables.
#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace tembra::test
{
// Builds an object with `locales`, a list of code, name and rtl entries, and `translations`, which
// maps each code to its own table. Both tables are keyed by the English text, and English maps to
// itself. If a key is repeated in `rows`, the last one wins.
inline juce::String germanCatalogue(const std::vector<std::pair<juce::String, juce::String>>& rows)
{
    // DynamicObject is reference counted: the juce::var each one is wrapped in below takes
    // ownership, so nothing is deleted here.
    auto* de = new juce::DynamicObject();
    auto* en = new juce::DynamicObject();
    for (const auto& [english, german] : rows)
    {
        de->setProperty(english, german);
        en->setProperty(english, english);
    }
    auto* translations = new juce::DynamicObject();
    translations->setProperty("en", juce::var(en));
    translations->setProperty("de", juce::var(de));
    juce::Array<juce::var> locales;
    for (const auto& [code, name] : { std::pair { "en", "English" }, std::pair { "de", "Deutsch" } })
    {
        auto* locale = new juce::DynamicObject();
        locale->setProperty("code", code);
        locale->setProperty("name", name);
        locale->setProperty("rtl", false);
        locales.add(juce::var(locale));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty("locales", locales);
    root->setProperty("translations", juce::var(translations));
    return juce::JSON::toString(juce::var(root));
}
} // namespace tembra::test
