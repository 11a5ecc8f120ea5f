/*
 * Collects sound options and a seed, has the generator make three patches from them, and plays the
 * chosen one through the processor's audition slots. Generating fills the patches, and selecting
 * one loads it into the preset manager and starts its phrase. Changing the variation while one is
 * auditioned is a handshake: selectVariation() asks the engine to prepare, and updateAudition()
 * must then be called regularly, with times from the same clock as now(), until the engine is
 * ready or the wait runs out. The auditioning flag and switchDeadlineMs hold that state, and a
 * deadline of 0 means that no switch is pending.
 */
#include "ui/presets/Tembra3PresetGeneratorPanel.h"

#include "content/presets/generator/GeneratorTables.h"
#include "content/presets/generator/PresetGenerator.h"
#include "engine/effects/FxCatalogue.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "plugin/processor/audition/PresetAuditionTables.h"
#include "ui/foundation/HeadlessShowing.h"
#include "ui/foundation/Typography.h"

#include <algorithm>

namespace
{
namespace gen = tembra::preset::generator;
using Option = Tembra3PresetGeneratorPanel::Option;
using Audition = Tembra3PresetAudition;
using Rect = juce::Rectangle<int>;

// How long a switch may wait for the engine to answer before it is given up.
constexpr double switchWaitMs = 350.0;
constexpr juce::int64 largestSeed = 4294967295LL;
constexpr int seedRange = 1000000000;
// Engine item IDs are the engine number + 2, because ID 1 is Auto.
constexpr int sampledInstrumentsItem = gen::sampledInstrumentEngine + 2;
// FIRST EFFECT item IDs are the FX type + 2; the character units come first.
constexpr int effectItemOffset = 2;
constexpr std::array<int, 3> characterUnitTypes { 11, 12, 13 };

constexpr std::array<const char*, Tembra3PresetGeneratorPanel::optionCount> captionTexts {
    "TYPE", "CHARACTER", "MOTION", "FX SLOTS", "SOURCE ENGINE", "FILTER", "FIRST EFFECT"
};

// Fixed colours of the page (not skin colours).
const juce::Colour pageTop { 0xff172b35 }, pageBottom { 0xff111522 }, pageOutline { 0xff315365 },
    cardSelected { 0xff143842 }, cardPlain { 0xff101c27 }, cardOutlineSelected { 0xff3cacc2 },
    cardOutlinePlain { 0xff284150 }, numberSelected { 0xff53d7e9 }, numberPlain { 0xff8eacbb },
    titleLive { 0xffe6f6fa }, descriptionColour { 0xffb7ced7 };

int randomSeed()
{
    // Gives 0 to 999999999, which fits the ten-digit seed field and lies below the largest seed.
    return juce::Random::getSystemRandom().nextInt(seedRange);
}

template <typename Names>
void addNames(juce::ComboBox& box, const Names& names, int firstId)
{
    // IDs follow the table's order, so readSettings() gets the index back by subtracting firstId.
    // They must start at 1 or higher, as JUCE uses 0 for "nothing selected".
    int id = firstId;
    for (const auto* name : names)
        box.addItem(name, id++);
}
} // namespace

Tembra3PresetGeneratorPanel::Tembra3PresetGeneratorPanel(Tembra3AudioProcessor& p) : processor(p)
{
    build();
}

Tembra3PresetGeneratorPanel::~Tembra3PresetGeneratorPanel() = default;

void Tembra3PresetGeneratorPanel::build()
{
    setComponentID("preset.generator.page");
    setWantsKeyboardFocus(false);
    // Tab moves among the page's own controls as one group.
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);

    title.setText("PRESET GENERATOR", juce::dontSendNotification);
    title.setFont(tembra::ui::style::font(15.0f, true));
    subtitle.setText("Set the sound, then generate three playable variations.", juce::dontSendNotification);
    status.setText("Choose a direction and generate.", juce::dontSendNotification);
    for (auto* label : { &title, &subtitle, &status })
        addAndMakeVisible(label);

    for (int k = 0; k < optionCount; ++k)
    {
        auto& caption = captions[static_cast<size_t>(k)];
        caption.setText(captionTexts[static_cast<size_t>(k)], juce::dontSendNotification);
        caption.setFont(tembra::ui::style::font(11.0f, true));
        addAndMakeVisible(caption);
        auto& box = options[static_cast<size_t>(k)];
        // The title gives the box the caption's text as its accessible name, as the visible
        // caption is a separate label.
        box.setTitle(captionTexts[static_cast<size_t>(k)]);
        box.setComponentID("preset.generator.option." + juce::String(k));
        addAndMakeVisible(box);
    }
    addNames(option(Option::type), gen::kinds, 1);
    addNames(option(Option::character), gen::colours, 1);
    addNames(option(Option::motion), gen::movements, 1);
    auto& fx = option(Option::fxSlots);
    // The ID is the number of effects + 1, so Dry is 1 and reads back as 0.
    fx.addItem("0 / Dry", 1);
    for (int n = 1; n <= gen::maxGeneratedFx; ++n)
        fx.addItem(juce::String(n) + " FX", n + 1);
    auto& engine = option(Option::sourceEngine);
    // Auto has ID 1 and reads back as -1 after the offset of 2; the filter and first effect boxes
    // work the same way.
    engine.addItem("Auto", 1);
    for (int e = 0; e <= gen::lastEngine; ++e)
        engine.addItem(gen::engineName(e), e + 2);
    auto& filter = option(Option::filter);
    filter.addItem("Auto", 1);
    addNames(filter, gen::filterNames, 2);
    auto& first = option(Option::firstEffect);
    first.addItem("Auto", 1);
    // Names and types are paired by position, so both arrays must keep the same order. Types 11 to
    // 13 get the IDs 13 to 15.
    for (size_t k = 0; k < characterUnitTypes.size(); ++k)
        first.addItem(gen::characterUnitNames[k], characterUnitTypes[k] + effectItemOffset);
    for (int type = tembra::firstExpandedFxType; type <= tembra::lastExpandedFxType; ++type)
        first.addItem(tembra::expandedFxSpec(type).displayName, type + effectItemOffset);

    // The defaults come from the generator's own settings, shifted by the same offsets that
    // readSettings() takes off again.
    const gen::Settings defaults;
    option(Option::type).setSelectedId(defaults.kind + 1, juce::dontSendNotification);
    option(Option::character).setSelectedId(defaults.colour + 1, juce::dontSendNotification);
    option(Option::motion).setSelectedId(defaults.movement + 1, juce::dontSendNotification);
    option(Option::fxSlots).setSelectedId(defaults.fxCount + 1, juce::dontSendNotification);
    for (auto which : { Option::sourceEngine, Option::filter, Option::firstEffect })
        option(which).setSelectedId(1, juce::dontSendNotification);

    seedCaption.setText("SEED", juce::dontSendNotification);
    seedCaption.setFont(tembra::ui::style::font(11.0f, true));
    addAndMakeVisible(seedCaption);
    seed.setTitle("Seed");
    seed.setComponentID("preset.generator.seed");
    // Ten digits are needed for 4294967295 but also admit larger numbers; readSeed() limits those.
    seed.setInputRestrictions(10, "0123456789");
    seed.setText(juce::String(randomSeed()), false);
    addAndMakeVisible(seed);

    back.setComponentID("preset.generator.back");
    reroll.setComponentID("preset.generator.reroll");
    generateButton.setComponentID("preset.generator.generate");
    save.setComponentID("preset.generator.save");
    close.setComponentID("preset.generator.close");
    using tembra::ui::style::ButtonRole;
    tembra::ui::style::setButtonRole(back, ButtonRole::quiet);
    tembra::ui::style::setButtonRole(reroll, ButtonRole::quiet);
    tembra::ui::style::setButtonRole(generateButton, ButtonRole::primary);
    tembra::ui::style::setButtonRole(save, ButtonRole::quiet);
    tembra::ui::style::setButtonRole(close, ButtonRole::primary);
    save.setTooltip("Open the User preset save form for the selected variation.");
    save.setEnabled(false);
    for (auto* button : { &back, &reroll, &generateButton, &save, &close })
        addAndMakeVisible(button);

    for (int i = 0; i < variationCount; ++i)
    {
        auto& button = results[static_cast<size_t>(i)];
        button.setButtonText("Variation " + juce::String(i + 1));
        button.setComponentID("preset.generator.result." + juce::String(i));
        button.getProperties().set("transparent", true);
        button.getProperties().set("tembraLiteralText", true);
        button.setClickingTogglesState(true);
        // The radio group lets at most one variation be on at a time.
        button.setRadioGroupId(radioGroup, juce::dontSendNotification);
        // Stays disabled until generate() has a patch behind the button.
        button.setEnabled(false);
        // i is captured by value, so each button keeps its own index.
        button.onClick = [this, i] { selectVariation(i); };
        addAndMakeVisible(button);
    }
    addAndMakeVisible(artwork);

    // Attached only after the first selections have been made.
    for (auto& box : options)
        box.onChange = [this] { optionChanged(); };
    seed.onReturnKey = [this] { generate(); };
    back.onClick = [this] {
        if (onBack)
            onBack();
    };
    // A new seed with the other options unchanged gives fresh variations in the same direction.
    reroll.onClick = [this] {
        seed.setText(juce::String(randomSeed()), true);
        generate();
    };
    generateButton.onClick = [this] { generate(); };
    save.onClick = [this] { savePatch(); };
    close.onClick = [this] {
        if (onClose)
            onClose();
    };
    // Brings the FIRST EFFECT box in line with the default number of effects. No results exist
    // yet, so the opening status text stays.
    optionChanged();
}

void Tembra3PresetGeneratorPanel::setHeadlessRoot(const juce::Component* root) noexcept
{
    headlessRoot = root;
    // The artwork decides for itself whether it is showing, so it needs the same root as the page.
    artwork.setHeadlessRoot(root);
}

double Tembra3PresetGeneratorPanel::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

bool Tembra3PresetGeneratorPanel::pageShowing() const
{
    return tembra::ui::isShowingOrUnderHeadlessRoot(*this, headlessRoot);
}

void Tembra3PresetGeneratorPanel::optionChanged()
{
    const bool effects = option(Option::fxSlots).getSelectedId() > 1;
    // The box is only disabled; its choice is kept, and readSettings() still passes it on.
    option(Option::firstEffect).setEnabled(effects);
    captions[static_cast<size_t>(Option::firstEffect)].setAlpha(effects ? 1.0f : 0.45f);
    // The old variations stay usable until the next generate(), so the status says that they no
    // longer match the boxes.
    if (hasResults)
        status.setText("Settings changed. Generate to apply them.", juce::dontSendNotification);
}

std::uint32_t Tembra3PresetGeneratorPanel::readSeed()
{
    const auto text = seed.getText().trim();
    // Empty or non-numeric text counts as 0. Ten digits fit easily in 64 bits, so the limit below
    // sees the true number: 9999999999 becomes 4294967295.
    const juce::int64 value = text.containsOnly("0123456789") ? text.getLargeIntValue() : 0;
    const auto clamped = static_cast<std::uint32_t>(std::clamp<juce::int64>(value, 0, largestSeed));
    // Writes back the number actually used, so that the field can be copied to repeat a result;
    // "007" becomes "7".
    seed.setText(juce::String(clamped), false);
    return clamped;
}

tembra::preset::generator::Settings Tembra3PresetGeneratorPanel::readSettings()
{
    gen::Settings s;
    // Each line undoes the item offset given in build(). The last four boxes differ: effects
    // subtract 1, while engine, filter and first effect subtract 2 and turn Auto into -1.
    s.kind = option(Option::type).getSelectedId() - 1;
    s.colour = option(Option::character).getSelectedId() - 1;
    s.movement = option(Option::motion).getSelectedId() - 1;
    s.fxCount = option(Option::fxSlots).getSelectedId() - 1;
    s.engine = option(Option::sourceEngine).getSelectedId() - 2;
    s.filter = option(Option::filter).getSelectedId() - 2;
    s.firstEffect = option(Option::firstEffect).getSelectedId() - effectItemOffset;
    s.seed = readSeed();
    return s;
}

void Tembra3PresetGeneratorPanel::generate()
{
    // Ends the running phrase before the patches it came from are overwritten.
    stopAudition();
    const auto settings = readSettings();
    // Only sampled instruments depend on what the library finds, so it is refreshed for them
    // alone, and before makePatch() reads it.
    if (option(Option::sourceEngine).getSelectedId() == sampledInstrumentsItem)
        processor.getWavetableLibrary().refresh();
    // All three share the settings and the seed; only the index i tells them apart.
    for (int i = 0; i < variationCount; ++i)
        patches[static_cast<size_t>(i)] = gen::makePatch(settings, i, processor.getWavetableLibrary());
    // An empty name on the first patch is taken as failure for the whole set.
    hasResults = patches[0].name.isNotEmpty();
    // Nothing is selected or loaded yet. The artwork shows the first patch as a preview, and Save
    // stays off until a choice is made.
    selectedVariation = -1;
    artwork.setPatch(hasResults ? &patches[0] : nullptr);
    for (int i = 0; i < variationCount; ++i)
    {
        auto& button = results[static_cast<size_t>(i)];
        button.setButtonText(hasResults ? patches[static_cast<size_t>(i)].name : "Variation " + juce::String(i + 1));
        button.setEnabled(hasResults);
        button.setToggleState(false, juce::dontSendNotification);
    }
    save.setEnabled(false);
    status.setText(hasResults ? "Select a variation to hear it." : "No factory instruments are available. Select a synth engine.",
                   juce::dontSendNotification);
    repaint();
}

void Tembra3PresetGeneratorPanel::selectVariation(int index)
{
    if (!hasResults || index < 0 || index >= variationCount)
        return;
    selectedVariation = index;
    // Also marks the button when the call didn't come from a click. It is silent, since a
    // notification would call this method again.
    results[static_cast<size_t>(index)].setToggleState(true, juce::dontSendNotification);
    artwork.setPatch(&patches[static_cast<size_t>(index)]);
    save.setEnabled(true);
    repaint();

    // The selection stands even when it can't be heard, so the variation can still be saved.
    if (!processor.canAuditionPresets(true))
    {
        stopAudition();
        status.setText("Audition unavailable while playing or with audio inactive.", juce::dontSendNotification);
        return;
    }
    if (!auditioning)
    {
        startAudition();
        return;
    }
    // Picking a third variation during the wait only changes selectedVariation. The deadline isn't
    // extended, and startAudition() takes whatever is selected once the engine is ready.
    if (switchDeadlineMs == 0.0)
    {
        // Stop the phrase that plays; the engine answers "ready" once it is quiet.
        processor.getPresetAudition().state.store(Audition::prepare, std::memory_order_release);
        switchDeadlineMs = now() + switchWaitMs;
    }
    status.setText("Switching variation...", juce::dontSendNotification);
}

void Tembra3PresetGeneratorPanel::startAudition()
{
    // Ends the waiting state first, so that updateAudition() doesn't act on this switch again.
    switchDeadlineMs = 0.0;
    if (selectedVariation < 0)
        return;
    const auto& patch = patches[static_cast<size_t>(selectedVariation)];
    auto& manager = processor.getPresetManager();
    if (!manager.loadGeneratedPreset(patch))
    {
        status.setText(manager.statusText, juce::dontSendNotification);
        // After a failed switch the previous audition still counts as running, so its request is
        // ended here. On a first start nothing is running and the call does nothing.
        stopAudition();
        return;
    }
    // Reported once the patch is loaded, before the phrase is requested.
    if (onVariationLoaded)
        onVariationLoaded();

    const auto kind = static_cast<gen::Kind>(juce::jlimit(0, 7, patch.kind));
    // Bass and lead get the three-note pattern and the other kinds a chord. A bass patch thus
    // requests pattern 2 with 2 as the third argument and 3 seconds; a pad requests pattern 1 with
    // 3 and 4 seconds.
    const bool lowVoice = kind == gen::Kind::bass || kind == gen::Kind::lead;
    constexpr int chordPattern = 1, threeNotePattern = 2;
    const int seconds = kind == gen::Kind::pad || kind == gen::Kind::texture ? 4 : 3;
    auto& slots = processor.getPresetAudition();
    // The request must be written before the state becomes play. The release store then makes it
    // visible to a thread that reads play with acquire.
    slots.request(Audition::phraseRequest(lowVoice ? threeNotePattern : chordPattern, 1, kind == gen::Kind::bass ? 2 : 3,
                                          seconds, false));
    slots.state.store(Audition::play, std::memory_order_release);
    auditioning = true;
    status.setText("Auditioning " + patch.name, juce::dontSendNotification);
}

// Does work only while a switch is pending; a phrase that simply plays is not watched here.
void Tembra3PresetGeneratorPanel::updateAudition(double nowMs)
{
    if (switchDeadlineMs == 0.0)
        return;
    auto& slots = processor.getPresetAudition();
    // The current request's generation is compared with the refused one, so a refusal of an
    // earlier request doesn't end this switch.
    const auto generation = Audition::generationOf(slots.word.load(std::memory_order_acquire));
    const int state = slots.state.load(std::memory_order_acquire);
    const bool alive = pageShowing() && processor.canAuditionPresets(true)
                       && slots.refusedGeneration.load(std::memory_order_acquire) != generation && state != Audition::idle;
    // A lost audition is handled first. Ready is then tested before the deadline, so an answer
    // that arrives late but is seen on this tick still starts the variation.
    if (!alive)
    {
        stopAudition();
        status.setText("Audition stopped.", juce::dontSendNotification);
    }
    else if (state == Audition::ready)
        startAudition();
    else if (nowMs >= switchDeadlineMs)
    {
        stopAudition();
        status.setText("Audio engine inactive. Select a variation to retry.", juce::dontSendNotification);
    }
}

void Tembra3PresetGeneratorPanel::stopAudition()
{
    // Makes the call harmless when nothing runs, so generate() and savePatch() can call it without
    // checking. A pending switch counts as running too.
    if (!auditioning && switchDeadlineMs == 0.0)
        return;
    auditioning = false;
    switchDeadlineMs = 0.0;
    endPresetAuditionRequest(processor.getPresetAudition());
}

void Tembra3PresetGeneratorPanel::savePatch()
{
    if (selectedVariation < 0)
        return;
    // The phrase is ended before the patch is loaded again.
    stopAudition();
    const auto& patch = patches[static_cast<size_t>(selectedVariation)];
    auto& manager = processor.getPresetManager();
    // Loaded here even if the audition already did so, because a variation chosen while audition
    // was unavailable has not been loaded at all. On failure the save form isn't requested.
    if (!manager.loadGeneratedPreset(patch))
    {
        status.setText(manager.statusText, juce::dontSendNotification);
        return;
    }
    if (onVariationLoaded)
        onVariationLoaded();
    // Comes last, so the listener hears of the loaded variation before it is asked to save it.
    if (onSaveRequested)
        onSaveRequested(patch);
}

// Escape goes back and is consumed even when no onBack is set; other keys are left to the parents.
bool Tembra3PresetGeneratorPanel::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (onBack)
        onBack();
    return true;
}

void Tembra3PresetGeneratorPanel::resized()
{
    auto content = getLocalBounds().reduced(18, 12);
    // The margins take 36 px, so the two-column layout starts at a panel width of 736.
    const bool wide = content.getWidth() > 699;

    auto header = content.removeFromTop(32);
    back.setBounds(header.removeFromRight(122));
    title.setBounds(header);
    subtitle.setBounds(content.removeFromTop(24));
    content.removeFromTop(10);

    Rect optionsArea, resultsArea;
    if (wide)
    {
        optionsArea = content.removeFromLeft(412);
        content.removeFromLeft(26);
        resultsArea = content;
    }
    else
    {
        // Four rows of 49, a gap of 8 and the 35 px buttons need 239 px, which leaves 8 spare.
        optionsArea = content.removeFromTop(247);
        resultsArea = content;
        resultsArea.removeFromTop(12);
    }

    // Options: two columns, four rows of caption above box.
    const int column = std::max((optionsArea.getWidth() - 10) / 2, 0);
    const int rowHeight = wide ? 63 : 49;
    // The cell is a copy, so trimming it doesn't disturb the row. Caption and box use 45 px, and
    // the rest of the row height is the gap to the next row.
    const auto place = [](Rect cell, juce::Component& caption, juce::Component& box) {
        caption.setBounds(cell.removeFromTop(17));
        box.setBounds(cell.removeFromTop(28));
    };
    const std::array<std::pair<Option, Option>, 3> rows { { { Option::type, Option::character },
                                                            { Option::motion, Option::fxSlots },
                                                            { Option::sourceEngine, Option::filter } } };
    for (const auto& [left, right] : rows)
    {
        auto row = optionsArea.removeFromTop(rowHeight);
        place(row.withWidth(column), captions[static_cast<size_t>(left)], option(left));
        // With the 412 px area each column is 201 px wide, and the second starts at 211.
        place(row.withTrimmedLeft(column + 10).withWidth(column), captions[static_cast<size_t>(right)], option(right));
    }
    auto lastRow = optionsArea.removeFromTop(rowHeight);
    place(lastRow.withWidth(column), captions[static_cast<size_t>(Option::firstEffect)], option(Option::firstEffect));
    place(lastRow.withTrimmedLeft(column + 10).withWidth(column), seedCaption, seed);
    optionsArea.removeFromTop(8);
    auto buttons = optionsArea.removeFromTop(35);
    reroll.setBounds(buttons.removeFromLeft(115));
    buttons.removeFromLeft(8);
    // Generate takes all the width that Reroll and the gap leave.
    generateButton.setBounds(buttons);

    // Results: bottom band, status line, three cards, artwork.
    const int left = getLocalBounds().reduced(18, 12).getX();
    // The status line and the artwork run from the page's left margin to this edge, so in the wide
    // layout they pass below the options. The three cards and the gap take 342 px there, more than
    // the 295 px of the options.
    const int right = resultsArea.getRight();
    // The bottom band and the status line are cut off before the cards, so in a low panel the
    // artwork loses its height first.
    auto band = resultsArea.removeFromBottom(44);
    // Leaves 5 px above and below, which makes the buttons 34 px high in the full 44 px band.
    auto buttonBand = band.withTrimmedTop(std::min(5, band.getHeight())).withHeight(std::max(band.getHeight() - 10, 0));
    close.setBounds(buttonBand.removeFromRight(wide ? 152 : 116));
    buttonBand.removeFromRight(8);
    save.setBounds(buttonBand.removeFromRight(wide ? 154 : 126));
    auto statusRow = resultsArea.removeFromBottom(31);
    status.setBounds(Rect::leftTopRightBottom(left, statusRow.getY(), right, statusRow.getBottom()));
    for (int i = 0; i < variationCount; ++i)
    {
        auto card = resultsArea.removeFromTop(wide ? 112 : 84);
        // The gap is part of the slot: a wide card is 104 px high and a narrow one 76.
        card.removeFromBottom(8);
        // Kept for paint(), so that each drawn card matches its button's bounds.
        variationCards[static_cast<size_t>(i)] = card;
        results[static_cast<size_t>(i)].setBounds(card);
    }
    resultsArea.removeFromTop(6);
    artwork.setBounds(Rect::leftTopRightBottom(left, resultsArea.getY(), right, resultsArea.getBottom()));
}

void Tembra3PresetGeneratorPanel::paint(juce::Graphics& g)
{
    const auto page = getLocalBounds().toFloat().reduced(0.5f);
    g.setGradientFill(juce::ColourGradient(pageTop, page.getX(), page.getY(), pageBottom, page.getRight(), page.getBottom(),
                                           false));
    g.fillRoundedRectangle(page, 7.0f);
    g.setColour(pageOutline);
    g.drawRoundedRectangle(page, 7.0f, 1.0f);

    for (int i = 0; i < variationCount; ++i)
    {
        const auto card = variationCards[static_cast<size_t>(i)];
        // A selected index alone isn't enough; without results every card is drawn plain.
        const bool selected = hasResults && selectedVariation == i;
        g.setColour(selected ? cardSelected : cardPlain);
        g.fillRoundedRectangle(card.toFloat(), 6.0f);
        g.setColour(selected ? cardOutlineSelected : cardOutlinePlain);
        g.drawRoundedRectangle(card.toFloat().reduced(0.5f), 6.0f, 1.0f);

        // The size is clamped at 0, as the cards may be empty when the panel is very small.
        auto inner = Rect(card.getX() + 14, card.getY() + 9, std::max(card.getWidth() - 28, 0),
                          std::max(card.getHeight() - 18, 0));
        auto top = inner.removeFromTop(24);
        g.setColour(selected ? numberSelected : numberPlain);
        g.setFont(tembra::ui::style::font(11.0f, true));
        // The number column takes 30 px off the line, and the name gets what is left.
        tembra::ui::typography::drawFittedText(g, "0" + juce::String(i + 1), top.removeFromLeft(30).withHeight(std::min(23, top.getHeight())),
                                               juce::Justification::centredLeft, 1, 1.0f);
        g.setColour(hasResults ? titleLive : numberPlain);
        g.setFont(tembra::ui::style::font(16.0f, true));
        // The name is read from the button, so "Variation 1" appears here until generate() sets
        // the patch names.
        tembra::ui::typography::drawFittedText(g, results[static_cast<size_t>(i)].getButtonText(), top,
                                               juce::Justification::centredLeft, 1, 0.72f);
        if (hasResults)
        {
            g.setColour(descriptionColour);
            g.setFont(tembra::ui::style::font(12.0f, false));
            // The summary fills the card below the 24 px title line and may wrap to four lines.
            tembra::ui::typography::drawFittedText(g, patches[static_cast<size_t>(i)].summary, inner,
                                                   juce::Justification::topLeft, 4, 0.72f);
        }
    }
}
