// A board under the editor's look-and-feel for module tile pictures: tiles
// made on it read the effective values a test writes into its frame.
#pragma once

#include "tests/ui/editor/EditorTestKit.h"

#include "ui/tiles/Tembra3ModuleVisual.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using Kind = Tembra3ModuleVisual::Kind;

// A board under the editor's look-and-feel that carries an effective frame,
// so its tiles read exactly the values a test gives them.
class ModuleVisualPicture : public EditorFixture
{
protected:
    ModuleVisualPicture()
    {
        board.setLookAndFeel(&lookAndFeel);
        board.getProperties().set("tembraEffectiveFrame", juce::var(frame.get()));
    }
    ~ModuleVisualPicture() override
    {
        for (auto& t : tiles)
            t.reset();
        board.setLookAndFeel(nullptr);
    }
    Tembra3ModuleVisual& make(Kind kind, int index, int width, int height)
    {
        tiles.push_back(std::make_unique<Tembra3ModuleVisual>(*processor, kind, index));
        auto& t = *tiles.back();
        board.setBounds(0, 0, width, height);
        board.addAndMakeVisible(t);
        t.setBounds(0, 0, width, height);
        t.setHeadlessRoot(&board);
        return t;
    }
    void value(const juce::String& id, double v) { frame->setProperty(id, v); }
    juce::Image picture(Tembra3ModuleVisual& t) { return lf::paintOver(t, lookAndFeel.getPalette().panel); }
    // A plain sine LFO 1 at a free rate (legacy rate, no rate base).
    void sineLfo(double hz)
    {
        value("lfo1RateBaseV6", -1.0);
        value("lfo1RateHz", hz);
        value("lfo1Wave", 0.0);
        value("lfo1WaveExtension", 0.0);
        value("lfo1Amount", 100.0);
        value("lfo1LevelV47", 100.0);
        value("lfo1PhaseDegrees", 0.0);
        value("lfo1TempoSync", 0.0);
        value("lfo1OneShot", 0.0);
        value("lfo1LorenzV73", 0.0);
        value("lfo1CustomCountV2", 0.0);
    }

    Tembra3LookAndFeel lookAndFeel;
    juce::Component board;
    juce::DynamicObject::Ptr frame { new juce::DynamicObject() };
    std::vector<std::unique_ptr<Tembra3ModuleVisual>> tiles;
};
