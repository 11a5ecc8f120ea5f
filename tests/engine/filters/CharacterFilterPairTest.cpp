// A stereo pair processed together gives exactly what two filters processed
// one by one give, while they run in lockstep and after they part (different
// inputs, a setting changed on one side, a mode switch with its declick), and
// on a circuit model whose kernels step together.
#include "engine/filters/CharacterFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
using namespace tembra;

struct Quad // the pair under test and its reference, filter by filter
{
    std::unique_ptr<CharacterFilter> pairL = std::make_unique<CharacterFilter>();
    std::unique_ptr<CharacterFilter> pairR = std::make_unique<CharacterFilter>();
    std::unique_ptr<CharacterFilter> refL = std::make_unique<CharacterFilter>();
    std::unique_ptr<CharacterFilter> refR = std::make_unique<CharacterFilter>();

    void forEach(const std::function<void(CharacterFilter&)>& f)
    {
        for (auto* filter : { pairL.get(), pairR.get(), refL.get(), refR.get() })
            f(*filter);
    }
    void right(const std::function<void(CharacterFilter&)>& f)
    {
        f(*pairR);
        f(*refR);
    }
};

struct Case
{
    const char* name;
    std::function<void(Quad&)> setUp;
    std::function<void(Quad&, int)> atSample; // changes during the run
    bool splitInput;                          // right input differs from sample 700 on
};
} // namespace

TEST(CharacterFilterPair, PairEqualsTwoSeparateFilters)
{
    const Case cases[] = {
        { "clean low-pass", [](Quad&) {}, [](Quad&, int) {}, false },
        { "24 dB with the contour", [](Quad& q) { q.forEach([](CharacterFilter& f) {
                                                       f.setSlope24(true);
                                                       f.setResonanceCurve(true);
                                                   }); },
          [](Quad&, int) {}, false },
        { "inputs part", [](Quad&) {}, [](Quad&, int) {}, true },
        { "right cutoff moves", [](Quad&) {},
          [](Quad& q, int i) {
              if (i == 500)
                  q.right([](CharacterFilter& f) { f.setCutoffAndResonance(3000.0f, 0.2f); });
          },
          false },
        { "mode switch on both", [](Quad&) {},
          [](Quad& q, int i) {
              if (i == 400)
                  q.forEach([](CharacterFilter& f) { f.setMode(FilterMode::highPass); });
          },
          false },
        // The circuit kernels stepped together, settings apart, and a
        // bypass fading in and out again on one side.
        { "cinder circuit, sides apart", [](Quad& q) {
             q.forEach([](CharacterFilter& f) {
                 f.setModel(FilterModel::cinder);
                 f.setCircuitParameters({ 0.6f, 0.3f, 0, 1 });
             });
             q.right([](CharacterFilter& f) { f.setCutoffAndResonance(4000.0f, 0.95f); });
         },
          [](Quad& q, int i) {
              if (i == 600)
                  q.right([](CharacterFilter& f) { f.setMode(FilterMode::bypass); });
              if (i == 1100)
                  q.right([](CharacterFilter& f) { f.setMode(FilterMode::lowPass); });
          },
          true },
        { "ladder model on the right", [](Quad&) {},
          [](Quad& q, int i) {
              if (i == 300)
                  q.right([](CharacterFilter& f) { f.setModel(static_cast<FilterModel>(1)); });
          },
          false },
    };
    for (const auto& c : cases)
        for (DriveStyle style : { DriveStyle::clean, DriveStyle::tanh })
        {
            SCOPED_TRACE(testing::Message() << c.name << ", style " << static_cast<int>(style));
            Quad q;
            q.forEach([](CharacterFilter& f) {
                f.prepare(96000.0, 48000.0);
                f.setModel(FilterModel::clean);
                f.setMode(FilterMode::lowPass);
                f.setCutoffAndResonance(1200.0f, 0.6f);
            });
            c.setUp(q);
            for (int i = 0; i < 1500; ++i)
            {
                c.atSample(q, i);
                const float x = 0.8f * std::sin(0.031f * static_cast<float>(i)) + (i % 97 == 0 ? 0.5f : 0.0f);
                const float xr = c.splitInput && i >= 700 ? 0.5f * x : x;
                const float drive = 1.0f + 0.002f * static_cast<float>(i % 500);
                float l = 0.0f, r = 0.0f;
                CharacterFilter::processPair(*q.pairL, *q.pairR, x, xr, drive, style, l, r);
                ASSERT_EQ(l, q.refL->processSample(x, drive, style)) << i;
                ASSERT_EQ(r, q.refR->processSample(xr, drive, style)) << i;
            }
        }
}
