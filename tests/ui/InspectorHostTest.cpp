// Inspector pop-overs on bare components: quick-modulation controls stay
// clickable, dismissal removes the popup on the next message loop turn (box
// before content), closeInspectors ends every modal state before deleting,
// and the heading strip at known pixels and in a reviewed golden picture.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/InspectorHost.h"

#include <gtest/gtest.h>

namespace lf = tembra::test::lookandfeel;
using tembra::ui::inspector::Host;

namespace
{
// Written by the destructor of Panel and kept outside it, so the numbers can still be read once
// the panels are gone. Panels opened by one test share a single Record, and their counts add up.
struct Record
{
    int deleted = 0;
    int deletedBeforeBox = 0;
    // -1 stands for "no panel deleted yet", so a test that expects 0 also proves that a deletion
    // took place.
    int modalAtFirstDeletion = -1;
};

// An inspector panel that notes how it is torn down.
class Panel : public juce::Component
{
public:
    explicit Panel(Record& r) : record(r)
    {
        setSize(120, 80);
        tembra::ui::inspector::configureCloseButton(close, *this);
        close.setBounds(96, 4, 20, 20);
    }
    ~Panel() override
    {
        // The post-increment yields 0 for the first panel alone. The modal count is therefore
        // taken once, before later deletions can lower it.
        if (record.deleted++ == 0)
            record.modalAtFirstDeletion = juce::ModalComponentManager::getInstance()->getNumModalComponents();
        // A SafePointer turns null when its component is deleted, so a box still seen here means
        // the content went first.
        if (box != nullptr)
            ++record.deletedBeforeBox;
    }
    Record& record;
    juce::TextButton close;
    juce::Component::SafePointer<juce::Component> box;
};

// Turns the message loop until the condition holds (or two seconds pass).
template <typename Condition>
void runLoopUntil(Condition done)
{
    // At most 100 turns of 20 ms. The condition is tested before each turn, so one that already
    // holds costs no wait. A timeout returns silently, which is why callers check the result
    // again.
    for (int turn = 0; turn < 100 && !done(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

struct InspectorFixture : ::testing::Test
{
    InspectorFixture()
    {
        host.setBounds(0, 0, 600, 400);
        host.addAndMakeVisible(page);
        page.setBounds(0, 0, 600, 400);
        page.addAndMakeVisible(anchor);
        anchor.setBounds(100, 100, 40, 20);
    }
    // Members are destroyed in reverse order, so record would go first and host last. Panels still
    // open have to be deleted here, while the Record their destructors write to is alive.
    ~InspectorFixture() override { host.closeInspectors(); }

    // Ownership moves into open, so the raw pointer is taken beforehand and is valid only until
    // the popup is removed. The panel learns its box after open has returned.
    Panel* openPanel()
    {
        auto panel = std::make_unique<Panel>(record);
        auto* raw = panel.get();
        raw->box = tembra::ui::inspector::open(anchor, std::move(panel));
        return raw;
    }

    Host host;
    juce::Component page, anchor;
    Record record;
};
} // namespace

TEST(InspectorBox, OnlyQuickModulationControlsTakeClicksWhileOpen)
{
    juce::Component parent, content;
    parent.setSize(200, 200);
    content.setSize(50, 50);
    Host::InspectorBox box(content, { 0, 0, 10, 10 }, &parent);
    juce::Component strip, knob, other;
    strip.setComponentID("quickMod.strip");
    strip.addChildComponent(knob);
    // Only strip carries the ID. knob is accepted as its child, while other has neither the ID nor
    // such a parent.
    EXPECT_TRUE(box.canModalEventBeSentToComponent(&strip));
    EXPECT_TRUE(box.canModalEventBeSentToComponent(&knob));
    EXPECT_FALSE(box.canModalEventBeSentToComponent(&other));
    EXPECT_FALSE(box.canModalEventBeSentToComponent(nullptr));
}

TEST_F(InspectorFixture, AnInspectorOpensModalInTheHostAndRunsTheOpenedCallback)
{
    int opened = 0;
    // Set before opening, because the count is checked straight after open with no loop turn in
    // between.
    host.onOpened = [&] { ++opened; };
    auto* panel = openPanel();
    ASSERT_NE(panel->box, nullptr);
    EXPECT_EQ(panel->box->getParentComponent(), &host);
    EXPECT_EQ(panel->box->getComponentID(), "tembra.inspector.callout");
    EXPECT_TRUE(panel->box->isCurrentlyModal(false));
    EXPECT_EQ(host.openCount(), 1u);
    EXPECT_EQ(opened, 1);
}

TEST_F(InspectorFixture, EscapeAndTheCloseButtonRemoveThePopupOnTheNextLoopTurnBoxFirst)
{
    // Host and record carry over from the first round to the second, hence the expected total of
    // way + 1 deletions.
    for (int way = 0; way < 2; ++way)
    {
        auto* panel = openPanel();
        if (way == 0)
        {
            // The box ignores Escape and outside clicks for its first 200 ms.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(250);
            panel->box->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        }
        else
            panel->close.triggerClick();
        // triggerClick posts a message, so in the second round the click itself is handled only
        // when the loop below turns.
        EXPECT_EQ(host.openCount(), 1u) << "never deleted inside the dismissal";
        runLoopUntil([&] { return host.openCount() == 0; });
        EXPECT_EQ(host.openCount(), 0u) << way;
        EXPECT_EQ(record.deleted, way + 1);
    }
    EXPECT_EQ(record.deletedBeforeBox, 0);
}

TEST_F(InspectorFixture, CloseInspectorsEndsEveryModalStateBeforeDeletingAny)
{
    for (int i = 0; i < 3; ++i)
        openPanel();
    EXPECT_EQ(host.openCount(), 3u);
    host.closeInspectors();
    EXPECT_EQ(host.openCount(), 0u);
    EXPECT_EQ(record.deleted, 3);
    // With three popups open, deleting the first panel while another was still modal would record
    // a number above 0.
    EXPECT_EQ(record.modalAtFirstDeletion, 0);
    EXPECT_EQ(record.deletedBeforeBox, 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50); // late notifications find nothing to do
}

TEST(InspectorHeading, ANarrowAreaGetsANarrowAccentBarAndNoTitle)
{
    Tembra3LookAndFeel lnf;
    const auto accent = juce::Colour(0xffff8020);
    juce::Image image(juce::Image::ARGB, 40, 40, true);
    {
        // The inner block ends the Graphics before the pixels are read.
        juce::Graphics g(image);
        tembra::ui::inspector::heading(g, { 0, 0, 2, 40 }, lnf.getPalette(), accent, "Filter", "Detail");
    }
    // The area is 2 pixels wide, so columns 0 and 1 hold the bar and column 2 keeps the alpha 0 of
    // the cleared image.
    lf::expectNear(image.getPixelAt(0, 12), accent);
    lf::expectNear(image.getPixelAt(1, 12), accent);
    EXPECT_EQ(image.getPixelAt(2, 12).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(1, 2).getAlpha(), 0) << "the bar starts 4 pixels down";
}

TEST(InspectorHeading, TheHeadingMatchesItsReviewedPicture)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded()) << "fonts-noto-core (scripts/common.sh) provides the pinned fonts";
    Tembra3LookAndFeel lnf;
    const auto& p = lnf.getPalette();
    juce::Image image(juce::Image::ARGB, 240, 60, true);
    {
        juce::Graphics g(image);
        g.fillAll(p.background);
        tembra::ui::inspector::heading(g, { 8, 4, 224, 52 }, p, p.accent, "Filter design",
                                       "Cutoff, resonance and drive of the selected filter");
    }
    lf::expectMatchesGolden(image, "inspector_heading");
}

TEST(InspectorOpen, WithoutAHostTheBoxOpensInTheTopLevelComponentAndOwnsItsContent)
{
    juce::Component top, anchor;
    top.setBounds(0, 0, 400, 300);
    top.addAndMakeVisible(anchor);
    anchor.setBounds(50, 50, 30, 20);
    Record record;
    auto* box = tembra::ui::inspector::open(anchor, std::make_unique<Panel>(record));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getParentComponent(), &top);
    // The box is deleted later from the message loop, so a plain pointer would dangle. This one
    // turns null, which is the condition the loop waits for.
    juce::Component::SafePointer<juce::Component> watch(box);
    box->dismiss();
    runLoopUntil([&] { return watch == nullptr; });
    EXPECT_EQ(watch, nullptr);
    EXPECT_EQ(record.deleted, 1);
}
