#include "ui/sources/Tembra3InstrumentRecorder.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3Palette.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/Tembra3WavetableBrowser.h"

Tembra3InstrumentRecorder::Tembra3InstrumentRecorder(Tembra3WavetableLibrary& lib) : library(lib)
{
    setComponentID("instrument.recorder");
    libraryButton.setComponentID("instrument.recorder.library");
    libraryButton.onClick = [this] {
        if (onShowLibrary)
            onShowLibrary();
    };
    addAndMakeVisible(libraryButton);
}

void Tembra3InstrumentRecorder::refreshGroups(const juce::String& preferredGroup)
{
    const auto groups = library.instrumentGroups();
    const int index = groups.indexOf(preferredGroup, true);
    group = index >= 0 ? groups[index] : juce::String("Ungrouped");
}

void Tembra3InstrumentRecorder::paint(juce::Graphics& g)
{
    const auto& palette = libraryPalette(*this);
    g.setColour(palette.panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(14.0f, true));
    tembra::ui::i18n::drawFittedText(g, "CREATE INSTRUMENT", getLocalBounds().reduced(22).removeFromTop(24),
                                     juce::Justification::centredLeft, 1, 0.72f);
}

void Tembra3InstrumentRecorder::resized()
{
    libraryButton.setBounds(getWidth() - 22 - 110, 18, 110, 30);
}
