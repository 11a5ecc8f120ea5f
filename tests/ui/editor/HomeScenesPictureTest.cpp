// Pictures of the SCENES editor: each bank on HOME, a factory map, a
// previewed bank, and the CUSTOM bank in the VECTOR / SCENES workspace.
#include "tests/ui/editor/HomePictureFixture.h"

#include "ui/home/Tembra3Dashboard.h"

namespace lf = tembra::test::lookandfeel;

namespace
{
// Compares snapshots of the scene editor with stored pictures. Each test sets the parameters, lets
// the page select a bank, corner or map, and passes scenesArea() to the comparison. SetUp fixes
// the map, the XY memory and the vector position, so the pictures do not depend on defaults.
class HomeScenesPicture : public tembra::test::editor::HomePictureFixture
{
protected:
    void SetUp() override
    {
        HomePictureFixture::SetUp();
        set("sceneFactoryMap", 0.0f);
        set("sceneOwnXY", 0.0f);
        set("vectorX", 35.0f);
        set("vectorY", 60.0f);
    }
    // Bank 3 is chosen by the Custom flag and leaves homeSceneBank as it was; banks 0 to 2 clear
    // the flag and store their index.
    void playBank(int bank)
    {
        set("sceneLayered", 1.0f);
        set("sceneCustomEnabled", bank == 3 ? 1.0f : 0.0f);
        if (bank < 3)
            set("homeSceneBank", static_cast<float>(bank));
    }
    // The modulation box on HOME, the scenes column in the workspace.
    juce::Image scenesArea()
    {
        // Parameters may have just been written, so the controls are refreshed before the snapshot
        // or it would show old values.
        home().refreshSceneControls();
        const auto box = home().sectionBoxes()[8];
        return home().createComponentSnapshot({ box.x, box.y, box.w, box.h }, true, 1.0f);
    }
};

TEST_F(HomeScenesPicture, EachBankOnHome)
{
    home().showSceneEditor(true);
    const char* names[] = { "home_scenes_osc_mix", "home_scenes_tone", "home_scenes_fx" };
    for (int bank = 0; bank < 3; ++bank)
    {
        playBank(bank);
        // Using the bank number as the corner also puts a different selected corner in each
        // picture.
        home().selectSceneCorner(bank);
        lf::expectMatchesGolden(scenesArea(), names[bank]);
    }
    playBank(3);
    set("sceneCustom1Target", 10.0f);
    set("sceneCustom2ModTarget", 12.0f);
    set("sceneCustom3Target", 1.0f);
    set("sceneCustom3Curve", 4.0f);
    home().selectSceneCorner(1);
    lf::expectMatchesGolden(scenesArea(), "home_scenes_custom");
}

TEST_F(HomeScenesPicture, AFactoryMapAndAPreviewedBank)
{
    home().showSceneEditor(true);
    playBank(3);
    home().chooseSceneBankItem(101);
    lf::expectMatchesGolden(scenesArea(), "home_scenes_factory_map");

    home().chooseSceneBankItem(2);
    set("sceneFactoryMap", 0.0f);
    set("sceneLayered", 0.0f);
    playBank(1);
    set("sceneLayered", 0.0f);
    // playBank() switched the layers on, so they were cleared again just above; with layers on
    // this call would change the stored bank instead of previewing it.
    home().selectSceneBank(2, true);
    ASSERT_TRUE(home().sceneBankPreview());
    lf::expectMatchesGolden(scenesArea(), "home_scenes_preview");
}

TEST_F(HomeScenesPicture, CustomInTheWorkspace)
{
    playBank(3);
    set("sceneCustom1Target", 22.0f);
    set("sceneCustom2Target", 23.0f);
    home().setVectorWorkspace(true);
    lf::expectMatchesGolden(scenesArea(), "home_scenes_workspace_custom");
}
} // namespace
