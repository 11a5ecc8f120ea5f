// The SFZ reader: text rules, region fields, sample resolution and decoding.
#include "tests/content/formats/SfzFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <regex>
#include <string>
#include <system_error>

using tembra::test::AudioKind;
using tembra::test::SfzFixture;
namespace sfz = tembra::sfz;

namespace
{
// Builds an opcode map without the parser, so note, number and makeRegion can be tested with exact
// values, including ones with blanks that parsing would strip.
sfz::OpcodeMap opcodes(std::initializer_list<std::pair<const std::string, std::string>> list)
{
    return sfz::OpcodeMap(list);
}

// Turns a thrown sfz::Failure into its text so that it can be compared in one line. Any other
// exception type passes through and fails the test.
std::string failureOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const sfz::Failure& failure)
    {
        return failure.what();
    }
    // A fixed text instead of an empty one, so that a missing failure stands out in the output and
    // can be tested for directly.
    return "(no failure)";
}

using SfzText = SfzFixture;
using SfzLoad = SfzFixture;
} // namespace

TEST(SfzScanner, FindsExactlyWhatTheRegularExpressionFinds)
{
    // The reference expression runs only on short texts here; the reader
    // itself never uses std::regex (it recurses per character).
    const std::regex expression("<([a-zA-Z_]+)(?=>)|(?:^|[\\s>])([a-zA-Z_][a-zA-Z_0-9]*)\\s*=",
                                std::regex::ECMAScript);
    // Limited to characters that matter to the expression, so short random texts often form
    // headers and opcodes. The vertical tab is there because the expression's \s matches it, and
    // the digits because they may continue a name but not start one.
    const std::string alphabet = "<>= \n\t\va_Zb19\"#";
    // The fixed seed makes every run test the same texts, so a failure can be repeated.
    juce::Random random(51);
    for (int round = 0; round < 4000; ++round)
    {
        std::string text;
        // Gives lengths from 0 to 39, so the empty text is covered too.
        const int length = random.nextInt(40);
        for (int i = 0; i < length; ++i)
            text.push_back(alphabet[static_cast<std::size_t>(random.nextInt(static_cast<int>(alphabet.size())))]);

        std::vector<sfz::Token> expected;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it)
        {
            const auto& m = *it;
            sfz::Token t;
            t.header = m[1].matched;
            // An opcode match includes the blank or bracket before its name, while a header match
            // stops before its closing bracket. In "<ab>cd=1" the header covers 0 to 3 and the
            // opcode 3 to 7, starting at the bracket the header left over. The scanner has to
            // reproduce these positions, not just the names.
            t.matchStart = static_cast<std::size_t>(m.position(0));
            t.matchEnd = t.matchStart + static_cast<std::size_t>(m.length(0));
            t.name = t.header ? m[1].str() : m[2].str();
            expected.push_back(t);
        }
        const auto actual = sfz::scanTokens(text);
        // Must stop the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(actual.size(), expected.size()) << "text: " << juce::String(text).quoted();
        for (std::size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_EQ(actual[i].header, expected[i].header);
            EXPECT_EQ(actual[i].matchStart, expected[i].matchStart);
            EXPECT_EQ(actual[i].matchEnd, expected[i].matchEnd);
            EXPECT_EQ(actual[i].name, expected[i].name);
        }
    }
}

TEST(SfzScanner, LongNamesAndBlankRunsGiveAResultOrAMessage)
{
    // Inside the 1 MiB limit, yet deep enough to overflow a recursive matcher.
    const std::string letters(60000, 'x');
    const std::string blanks(60000, ' ');
    const auto named = sfz::parseRegions("<region>sample=" + letters + ".wav");
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].at("sample"), letters + ".wav");
    const auto longName = sfz::parseRegions("<region> " + letters + " = 1");
    ASSERT_EQ(longName.size(), 1u);
    EXPECT_EQ(longName[0].at(letters), "1");
    // The parser accepts any opcode name; an unknown one is refused only when the region is built.
    // That is why the same map parses without trouble a few lines above.
    EXPECT_EQ(failureOf([&] { sfz::makeRegion(longName[0], 44100.0, 0, 10); }), "Unsupported SFZ opcode: " + letters);
    // Long blank runs sit at every place where blanks may occur: before the name, around the
    // equals sign and after the value. None of them may end up in the result.
    const auto spaced = sfz::parseRegions("<region>" + blanks + "sample" + blanks + "=" + blanks + "a.wav" + blanks);
    ASSERT_EQ(spaced.size(), 1u);
    EXPECT_EQ(spaced[0].at("sample"), "a.wav");
    EXPECT_EQ(failureOf([&] { sfz::parseRegions(blanks); }), "The SFZ file has no sample regions.");
}

TEST(SfzParse, ValuesKeepSpacesLoseQuotesAndInheritSections)
{
    // Covers each level of inheritance at once. A region starts from the control, global and group
    // opcodes in force at that point, and its own opcodes win, as the second region's lovel=20
    // does over the group's 10.
    const auto regions = sfz::parseRegions(
        "volume=-3 // before any header: global\n"
        "<control> default_path=kit\n"
        "<group> lovel=10\n"
        "<region>sample=Grand C4.wav lokey=60 hikey=62\n"
        "<region> sample=\"Soft C4.wav\" lovel=20\n"
        "<global> hivel=90\n"
        "<region> sample=x.wav\n");
    ASSERT_EQ(regions.size(), 3u);
    // The value runs on until the next opcode, here lokey, so the blank inside the file name is
    // kept and the one before lokey is dropped.
    EXPECT_EQ(regions[0].at("sample"), "Grand C4.wav");
    EXPECT_EQ(regions[0].at("lokey"), "60");
    EXPECT_EQ(regions[0].at("hikey"), "62");
    // Also shows that the comment after the value is cut off, along with the blank before it.
    EXPECT_EQ(regions[0].at("volume"), "-3");
    EXPECT_EQ(regions[0].at("default_path"), "kit");
    EXPECT_EQ(regions[0].at("lovel"), "10");
    EXPECT_EQ(regions[1].at("sample"), "Soft C4.wav");
    EXPECT_EQ(regions[1].at("lovel"), "20");
    // The second <global> wiped the global and group opcodes gathered so far.
    EXPECT_EQ(regions[2].count("volume"), 0u);
    EXPECT_EQ(regions[2].count("lovel"), 0u);
    EXPECT_EQ(regions[2].at("hivel"), "90");
    // A new global section leaves the control opcodes alone, so the default path still applies.
    EXPECT_EQ(regions[2].at("default_path"), "kit");
}

// The sequence group is passed from the parser to makeRegion as an extra opcode. Regions under one
// group that sets seq_length share a number, 2 for the first such group here and 3 for the next.
TEST(SfzParse, SequenceLengthInAGroupGivesTheGroupItsOwnSequence)
{
    const auto regions = sfz::parseRegions("<group> seq_length=3\n<region> sample=a.wav\n<region> sample=b.wav\n"
                                           "<group> seq_length=2\n<region> sample=c.wav\n"
                                           "<group>\n<region> sample=d.wav seq_length=2\n");
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(regions[0].at("tembra_sequence_group"), "2");
    EXPECT_EQ(regions[1].at("tembra_sequence_group"), "2");
    EXPECT_EQ(regions[2].at("tembra_sequence_group"), "3");
    EXPECT_EQ(regions[3].count("tembra_sequence_group"), 0u);
    EXPECT_EQ(sfz::makeRegion(regions[0], 44100.0, 0, 100).sequenceGroup, 2);
    // A region that sets seq_length itself gets no extra opcode and falls into group 1. Group
    // numbers made by the parser start at 2, so they cannot collide with it; a region without any
    // sequence has 0.
    EXPECT_EQ(sfz::makeRegion(regions[3], 44100.0, 0, 100).sequenceGroup, 1);
}

TEST(SfzParse, RegionsThatWouldCopyHugeInheritedSectionsAreRefused)
{
    std::string text = "<group>";
    // Aims at the number of opcodes: each is tiny, but the one region would inherit all 600.
    for (int i = 0; i < 600; ++i)
        text += " x" + std::to_string(i) + "=1";
    text += "\n<region> sample=a.wav\n";
    EXPECT_EQ(failureOf([&] { sfz::parseRegions(text); }),
              "SFZ regions exceed the supported number or length of opcodes.");

    // Aims at the total length. The text is only about 200 KB, well inside the file limit, but 100
    // regions inheriting the value would need 20 million characters.
    std::string longValue = "<group> sample=" + std::string(200000, 'v') + "\n";
    for (int i = 0; i < 100; ++i)
        longValue += "<region>\n";
    EXPECT_EQ(failureOf([&] { sfz::parseRegions(longValue); }),
              "SFZ regions exceed the supported number or length of opcodes.");
}

TEST(SfzValues, NotesByNameAndNumber)
{
    struct Case
    {
        const char* value;
        int note;
    };
    // A name gives 12 * (octave + 1) plus the semitone within the octave, so C-1 is 0, c#4 is 60 +
    // 1 = 61 and Bb3 is 48 + 10 = 58. Letters work in either case, and plain numbers are taken as
    // they are, with an optional plus sign.
    for (const Case c : { Case { "c#4", 61 }, Case { "Db4", 61 }, Case { "C4", 60 }, Case { "C-1", 0 },
                          Case { "G9", 127 }, Case { "a0", 21 }, Case { "Bb3", 58 }, Case { "64", 64 }, Case { "+5", 5 } })
        EXPECT_EQ(sfz::note(opcodes({ { "key", c.value } }), "key", -1), c.note) << c.value;
    // An empty note falls back to the default just like an absent one. The number reader differs:
    // it reports an empty value as an error.
    EXPECT_EQ(sfz::note(opcodes({ { "key", "" } }), "key", 7), 7);
    EXPECT_EQ(sfz::note(opcodes({}), "key", 9), 9);

    const auto region = sfz::makeRegion(opcodes({ { "sample", "a.wav" }, { "key", "c#4" } }), 44100.0, 0, 100);
    EXPECT_EQ(region.lowKey, 61);
    EXPECT_EQ(region.highKey, 61);
    EXPECT_EQ(region.root, 61);
    // The key opcode sets the low key, high key and root together, but an explicit hikey wins over
    // it, so this region spans 61 to 70.
    const auto own = sfz::makeRegion(opcodes({ { "sample", "a.wav" }, { "key", "c#4" }, { "hikey", "70" } }), 44100.0, 0, 100);
    EXPECT_EQ(own.highKey, 70);
}

TEST(SfzValues, NumbersAreWholeFiniteAndInRange)
{
    EXPECT_EQ(sfz::number<int>(opcodes({ { "lovel", "+12" } }), "lovel", 1, 1, 127), 12);
    EXPECT_EQ(sfz::number<int>(opcodes({}), "lovel", 500, 1, 127), 500); // absent: default unchecked
    // Floating-point opcodes accept an exponent; whole-number ones refuse even a plain fraction,
    // as the list below shows.
    EXPECT_DOUBLE_EQ(sfz::number<double>(opcodes({ { "tune", "-1.5e2" } }), "tune", 0.0, -1200.0, 1200.0), -150.0);
    // Each text breaks a different rule: empty, trailing letter, fraction, hexadecimal, double
    // sign, above the range, leading blank. A single plus sign is fine, as the first check shows.
    for (const char* bad : { "", "12x", "1.5", "0x10", "++3", "128", " 3" })
        EXPECT_EQ(failureOf([&] { sfz::number<int>(opcodes({ { "lovel", bad } }), "lovel", 1, 1, 127); }),
                  std::string("Invalid SFZ lovel: ") + bad);
    // The first two parse as numbers in some readers but are not finite, 1e400 is too large for
    // the type, and 25 is a proper number just above the upper bound of 24.
    for (const char* bad : { "nan", "inf", "1e400", "25" })
        EXPECT_EQ(failureOf([&] { sfz::number<float>(opcodes({ { "volume", bad } }), "volume", 0.0f, -60.0f, 24.0f); }),
                  std::string("Invalid SFZ volume: ") + bad);
}

TEST(SfzRegion, FieldsFromOpcodes)
{
    // The last two arguments say where the sample starts in the shared audio and how many frames
    // it has. The end is exclusive: 1000 + 500 = 1500.
    const auto plain = sfz::makeRegion(opcodes({ { "sample", "a.wav" } }), 48000.0, 1000, 500);
    EXPECT_EQ(plain.first, 1000);
    EXPECT_EQ(plain.end, 1500);
    EXPECT_EQ(plain.loopStart, 0);
    EXPECT_EQ(plain.loopEnd, 0);
    EXPECT_EQ(plain.lowKey, 0);
    EXPECT_EQ(plain.highKey, 127);
    EXPECT_EQ(plain.root, 60);
    EXPECT_FLOAT_EQ(plain.releaseSeconds, -1.0f);
    EXPECT_EQ(plain.contourFlags, 0);
    EXPECT_FLOAT_EQ(plain.sustainLevel, 1.0f);
    EXPECT_FLOAT_EQ(plain.velocityTrack, 1.0f);
    EXPECT_EQ(plain.sequenceGroup, 0);
    EXPECT_FALSE(plain.hasVelocityCurve);

    // Pitch changes are folded into the playback rate. A tune of 1200 cents is one octave up and
    // doubles it to 88200; a transpose of -12 semitones halves it to 22050.
    EXPECT_DOUBLE_EQ(sfz::makeRegion(opcodes({ { "sample", "a" }, { "tune", "1200" } }), 44100.0, 0, 10).rate, 88200.0);
    EXPECT_DOUBLE_EQ(sfz::makeRegion(opcodes({ { "sample", "a" }, { "transpose", "-12" } }), 44100.0, 0, 10).rate, 22050.0);

    // One envelope opcode is enough to change contourFlags from its default of 0. The sustain is
    // given in percent, so 50 becomes 0.5, and the hold and decay left out become 0.
    const auto sustain = sfz::makeRegion(opcodes({ { "sample", "a" }, { "ampeg_sustain", "50" } }), 44100.0, 0, 10);
    EXPECT_EQ(sustain.contourFlags, 4);
    EXPECT_FLOAT_EQ(sustain.holdSeconds, 0.0f);
    EXPECT_FLOAT_EQ(sustain.decaySeconds, 0.0f);
    EXPECT_FLOAT_EQ(sustain.sustainLevel, 0.5f);

    // Without loop points a continuous loop covers the whole sample. The positions are counted in
    // the shared audio, hence 100 to 150 and not 0 to 50.
    const auto loop = sfz::makeRegion(opcodes({ { "sample", "a" }, { "loop_mode", "loop_continuous" } }), 44100.0, 100, 50);
    EXPECT_EQ(loop.loopStart, 100);
    EXPECT_EQ(loop.loopEnd, 150);
    // One-shot playback drops the loop points even though both are given and valid, and lets the
    // sample run on after the key is released.
    const auto oneShot = sfz::makeRegion(
        opcodes({ { "sample", "a" }, { "loop_mode", "one_shot" }, { "loop_start", "3" }, { "loop_end", "9" } }), 44100.0, 0, 50);
    EXPECT_TRUE(oneShot.ignoreKeyRelease);
    EXPECT_EQ(oneShot.loopEnd, 0);
}

TEST(SfzRegion, VelocityCurveIsStraightBetweenPointsUnlessTrackingIsOff)
{
    // Only one point is given, so the ends come from the defaults: 0 at velocity 0 and 1 at
    // velocity 127. Velocity 32 is halfway to 64 and gets 0.125. Velocity 100 is 36 of the 63
    // steps from 64 to 127, which gives about 0.679.
    const auto curved = sfz::makeRegion(opcodes({ { "sample", "a" }, { "amp_velcurve_64", "0.25" } }), 44100.0, 0, 10);
    ASSERT_TRUE(curved.hasVelocityCurve);
    EXPECT_FLOAT_EQ(curved.velocityCurve[0], 0.0f);
    EXPECT_FLOAT_EQ(curved.velocityCurve[32], 0.125f);
    EXPECT_FLOAT_EQ(curved.velocityCurve[64], 0.25f);
    EXPECT_FLOAT_EQ(curved.velocityCurve[127], 1.0f);
    EXPECT_NEAR(curved.velocityCurve[100], 0.25f + 0.75f * 36.0f / 63.0f, 1e-6f);

    // With tracking at 0 the velocity must not change the level, so the curve is dropped although
    // a point was given.
    const auto off = sfz::makeRegion(
        opcodes({ { "sample", "a" }, { "amp_velcurve_64", "0.25" }, { "amp_veltrack", "0" } }), 44100.0, 0, 10);
    EXPECT_FALSE(off.hasVelocityCurve);
    EXPECT_EQ(failureOf([] { sfz::makeRegion(opcodes({ { "sample", "a" }, { "amp_velcurve_200", "1" } }), 44100.0, 0, 10); }),
              "Invalid SFZ point: 200");
}

TEST_F(SfzLoad, MixedFormatsRatesAndChannels)
{
    const auto monoLeft = ramp(3000);
    writeAudio(folder.getChildFile("Grand C4.wav"), AudioKind::wav, 44100.0, monoLeft);
    // The right channel is the left one negated, so swapped or merged channels would show in the
    // checks on the decoded samples.
    writeAudio(folder.getChildFile("Strings.flac"), AudioKind::flac, 48000.0, ramp(2000, 0.25f), ramp(2000, -0.25f));
    writeAudio(folder.getChildFile("Bell.aiff"), AudioKind::aiff, 48000.0, ramp(1000));
    // The upper-case extension is deliberate: the reader has to accept it and still strip it from
    // the bank's name.
    const auto file = writeFile("Piano.SFZ", "<region>sample=Grand C4.wav lokey=60 hikey=62\n"
                                            "<region>sample=Strings.flac key=70\n"
                                            "<region>sample=Bell.aiff key=80 tune=1200\n");
    juce::String error;
    const auto bank = load(file, error);
    ASSERT_NE(bank, nullptr) << error;
    EXPECT_EQ(bank->name(), "Piano");
    const auto* data = bank->sample();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->sampleMode, 4);
    EXPECT_TRUE(data->selectRegionByMidiNote);
    EXPECT_FALSE(data->pitchedRegionSelection);
    // All samples are decoded one after another into a single pair of buffers: 3000 + 2000 + 1000
    // frames. Each region finds its audio through its first and end positions.
    EXPECT_EQ(data->frameCount(), 6000);
    ASSERT_EQ(data->regions.size(), 3u);
    EXPECT_EQ(data->regionNames, (std::vector<std::string> { "Grand C4.wav", "Strings.flac", "Bell.aiff" }));
    EXPECT_EQ(data->regions[0].lowKey, 60);
    EXPECT_EQ(data->regions[0].highKey, 62);
    EXPECT_DOUBLE_EQ(data->regions[0].rate, 44100.0);
    EXPECT_DOUBLE_EQ(data->regions[1].rate, 48000.0);
    // The file's own 48000, doubled by the tune of 1200 cents. Samples keep their rates in the
    // regions and are not resampled to a common one.
    EXPECT_DOUBLE_EQ(data->regions[2].rate, 96000.0);
    EXPECT_EQ(data->regions[1].first, 3000);
    EXPECT_EQ(data->regions[1].end, 5000);
    // Mono is copied to both channels; stereo keeps its two channels.
    EXPECT_NEAR(data->left[100], monoLeft[100], 1e-4f);
    EXPECT_NEAR(data->right[100], monoLeft[100], 1e-4f);
    // Frame 3100 is frame 100 of the second file, which is step 36 of the 64-step ramp.
    EXPECT_NEAR(data->left[3100], 0.25f * 36.0f / 64.0f, 1e-3f);
    EXPECT_NEAR(data->right[3100], -0.25f * 36.0f / 64.0f, 1e-3f);
}

TEST_F(SfzLoad, TwoPathsToOneFileDecodeOnce)
{
    writeAudio(folder.getChildFile("a.wav"), AudioKind::wav, 44100.0, ramp(500));
    // The folder has to exist, so that the path through it resolves whichever way its dots are
    // handled.
    ASSERT_TRUE(folder.getChildFile("sub").createDirectory());
    const auto file = writeFile("Kit.sfz", "<region> sample=a.wav key=60\n<region> sample=sub/../a.wav key=61\n");
    juce::String error;
    const auto bank = load(file, error);
    ASSERT_NE(bank, nullptr) << error;
    // 500 and not 1000: both spellings resolve to the same file, so its audio is stored once and
    // the two regions point at the same frames.
    EXPECT_EQ(bank->sample()->frameCount(), 500);
    EXPECT_EQ(bank->sample()->regions[1].first, 0);
    EXPECT_EQ(bank->sample()->regions[1].end, 500);
}

TEST_F(SfzLoad, NonFiniteSamplesBecomeSilenceAndPeaksAreClamped)
{
    std::vector<float> left(100, 0.5f);
    left[10] = std::numeric_limits<float>::quiet_NaN();
    left[20] = 10.0f;
    left[30] = -std::numeric_limits<float>::infinity();
    // JUCE writes 32-bit WAV files as floating point. Integer samples could hold neither the NaN
    // and infinity nor a peak of 10.
    writeAudio(folder.getChildFile("hot.wav"), AudioKind::wav, 44100.0, left, {}, 32);
    juce::String error;
    const auto bank = load(writeFile("Hot.sfz", "<region> sample=hot.wav\n"), error);
    ASSERT_NE(bank, nullptr) << error;
    EXPECT_EQ(bank->sample()->left[10], 0.0f);
    // Finite peaks are limited to 8, whereas the infinity below becomes 0 and not -8. The test for
    // finite values therefore has to come before the clamp.
    EXPECT_EQ(bank->sample()->left[20], 8.0f);
    EXPECT_EQ(bank->sample()->right[20], 8.0f);
    EXPECT_EQ(bank->sample()->left[30], 0.0f);
}

TEST_F(SfzLoad, KeySelectionModeOneSelectsPitchedRegions)
{
    writeAudio(folder.getChildFile("a.wav"), AudioKind::wav, 44100.0, ramp(100));
    juce::String error;
    // The opcode is set in the global section, so this also shows that an inherited value reaches
    // the setting for the whole bank.
    const auto bank = load(writeFile("P.sfz", "<global> tembra_key_selection=1\n<region> sample=a.wav\n"), error);
    ASSERT_NE(bank, nullptr) << error;
    EXPECT_TRUE(bank->sample()->pitchedRegionSelection);
}

TEST_F(SfzLoad, FailuresCarryTheirMessages)
{
    writeAudio(folder.getChildFile("a.wav"), AudioKind::wav, 44100.0, ramp(100));
    writeAudio(root.getChildFile("x.wav"), AudioKind::wav, 44100.0, ramp(100));
    // Holds valid WAV data, so its refusal can only come from the extension.
    writeAudio(folder.getChildFile("loop.ogg"), AudioKind::wav, 44100.0, ramp(100));
    writeAudio(folder.getChildFile("short.wav"), AudioKind::wav, 44100.0, { 0.5f });
    // The link lies inside the instrument folder but its target does not. The reader has to
    // compare resolved paths to notice.
    ASSERT_TRUE(root.getChildFile("x.wav").createSymbolicLink(folder.getChildFile("link.wav"), true));

    juce::String manyRegions;
    // One region more than the limit of 1024.
    for (int i = 0; i < 1025; ++i)
        manyRegions << "<region> sample=a.wav\n";

    struct Case
    {
        const char* what;
        juce::String text;
        const char* message;
    };
    // Several rows sit right at a limit. G#9 would be note 128, one above the MIDI range. An
    // offset of 100 is refused because the sample has frames 0 to 99. The last row has valid
    // values taken one by one, and fails only when the finished regions are checked against each
    // other.
    const Case cases[] = {
        { "#define", "#define $X 1\n<region> sample=a.wav", "SFZ include and macro directives are not supported." },
        { "#include", "  #include \"other.sfz\"\n", "SFZ include and macro directives are not supported." },
        { "effect", "<effect> type=reverb\n<region> sample=a.wav", "Unsupported SFZ section: effect" },
        { "1025 regions", manyRegions, "An instrument supports up to 1024 SFZ regions." },
        { "no region", "<group> sample=a.wav", "The SFZ file has no sample regions." },
        { "G#9", "<region> sample=a.wav key=G#9", "SFZ note is outside the MIDI range: G#9" },
        { "C", "<region> sample=a.wav key=C", "Invalid SFZ octave: " },
        { "trigger", "<region> sample=a.wav trigger=release",
          "Only SFZ attack regions with no loop, one-shot or continuous loop are supported." },
        { "loop_sustain", "<region> sample=a.wav loop_mode=loop_sustain",
          "Only SFZ attack regions with no loop, one-shot or continuous loop are supported." },
        { "unknown opcode", "<global> cutoff=100\n<region> sample=a.wav", "Unsupported SFZ opcode: cutoff" },
        { "number", "<region> sample=a.wav lovel=0", "Invalid SFZ lovel: 0" },
        { "offset past end", "<region> sample=a.wav offset=100", "Invalid SFZ offset: 100" },
        { "outside", "<region> sample=../x.wav", "SFZ requires WAV, FLAC or AIFF samples inside its folder." },
        { "link", "<region> sample=link.wav", "SFZ requires WAV, FLAC or AIFF samples inside its folder." },
        { "drive", "<region> sample=C:/x.wav", "SFZ sample paths must be relative to the instrument folder." },
        { "absolute", "<region> sample=/etc/x.wav", "SFZ sample paths must be relative to the instrument folder." },
        { "absolute prefix", "<region> default_path=/tmp sample=a.wav",
          "SFZ sample paths must be relative to the instrument folder." },
        { "empty sample", "<region> sample= key=60", "SFZ sample paths must be relative to the instrument folder." },
        { "ogg", "<region> sample=loop.ogg", "SFZ requires WAV, FLAC or AIFF samples inside its folder." },
        { "folder", "<region> sample=.", "SFZ requires WAV, FLAC or AIFF samples inside its folder." },
        { "mixed modes", "<region> sample=a.wav\n<region> sample=a.wav tembra_key_selection=1",
          "All SFZ regions must use the same key-selection mode." },
        { "one frame", "<region> sample=short.wav",
          "Invalid sample or instrument exceeds the 80-million-frame limit: short.wav" },
        { "builder", "<region> sample=a.wav lokey=70 hikey=60",
          "The SFZ contains inconsistent key, velocity or audio bounds." },
    };
    for (const auto& c : cases)
    {
        // Filled in beforehand, so a load that fails without setting a message is caught as well.
        juce::String error = "unchanged";
        EXPECT_EQ(load(writeFile("Case.sfz", c.text), error), nullptr) << c.what;
        EXPECT_EQ(error, juce::String(c.message)) << c.what;
    }

    // A missing sample reports the platform's resolution error.
    juce::String error;
    EXPECT_EQ(load(writeFile("Missing.sfz", "<region> sample=gone.wav"), error), nullptr);
    // The system's wording differs between platforms, so only the file name is checked.
    EXPECT_TRUE(error.contains("gone.wav")) << error;
}

TEST_F(SfzLoad, AFlacShorterThanItsStreamHeaderIsRefused)
{
    // The header claims every sample; the cut file holds half of them, and
    // its decoded length is checked once, when the instrument reads it.
    const auto whole = folder.getChildFile("whole.flac");
    writeAudio(whole, AudioKind::flac, 48000.0, ramp(20000), ramp(20000, -0.25f));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(whole.loadFileAsData(bytes));
    const auto cut = folder.getChildFile("cut.flac");
    ASSERT_TRUE(cut.replaceWithData(bytes.getData(), bytes.getSize() / 2));
    juce::String error;
    // The uncut file has to load first; otherwise the refusal below could have some other cause.
    ASSERT_NE(load(writeFile("Whole.sfz", "<region> sample=whole.flac"), error), nullptr) << error;
    // The first region is sound, so this also shows that one bad sample refuses the whole
    // instrument and that the message names the right file.
    EXPECT_EQ(load(writeFile("Cut.sfz", "<region> sample=whole.flac key=60\n<region> sample=cut.flac key=61"), error),
              nullptr);
    EXPECT_EQ(error, "Could not decode SFZ audio: " + sfz::canonical(cut).getFullPathName());
}

TEST_F(SfzLoad, TheFileItselfMustBeASmallSfz)
{
    writeAudio(folder.getChildFile("a.wav"), AudioKind::wav, 44100.0, ramp(100));
    const juce::String region = "<region> sample=a.wav\n";
    // Padded with blanks to exactly 1048576 bytes. The text is plain ASCII, so its length in
    // characters equals its length in bytes. This size must load, and the same text with one more
    // blank must not.
    juce::String exact = region;
    exact << juce::String::repeatedString(" ", (1 << 20) - region.length());
    juce::String error;
    EXPECT_NE(load(writeFile("Exact.sfz", exact), error), nullptr) << error;

    // A named pipe would block the reader until something writes to it.
    const auto pipe = folder.getChildFile("Pipe.sfz");
    ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // One file for each reason: a byte too long, wrong extension, not there, not a regular file,
    // and a folder. The extension case holds valid text, so nothing but its name can be at fault.
    const auto cases = { writeFile("Big.sfz", exact + " "), writeFile("Piano.txt", region), folder.getChildFile("None.sfz"),
                         pipe, folder };
    for (const auto& file : cases)
    {
        error = {};
        EXPECT_EQ(load(file, error), nullptr);
        EXPECT_EQ(error, "Choose a valid SFZ file (up to 1 MiB).") << file.getFileName();
    }
}

TEST_F(SfzLoad, CancelStopsBetweenRegionsAndChunksLeavingTheErrorAlone)
{
    // 40,000 frames: three 16,384-frame chunks.
    writeAudio(folder.getChildFile("long.wav"), AudioKind::wav, 44100.0, ramp(40000));
    // Both regions use the same sample, so it is decoded once and its chunks are polled once.
    const auto file = writeFile("Long.sfz", "<region> sample=long.wav key=60\n<region> sample=long.wav key=61\n");

    int polls = 0;
    juce::String error = "kept";
    ASSERT_NE(load(file, error, [&] { ++polls; return false; }), nullptr);
    EXPECT_EQ(polls, 2 + 1 + 3); // before each region, before decoding, before each chunk
    EXPECT_EQ(error, "kept");

    for (int cancelAt = 1; cancelAt <= 6; ++cancelAt)
    {
        int calls = 0;
        error = "kept";
        // Cancels at each of the six polls in turn. The callback returns true for that one call
        // only, so a reader that carried on would poll again and the count below would be too
        // high.
        EXPECT_EQ(load(file, error, [&] { return ++calls == cancelAt; }), nullptr) << cancelAt;
        EXPECT_EQ(calls, cancelAt);
        // Cancelling returns null like a failure does, so the untouched text is how a caller can
        // tell the two apart.
        EXPECT_EQ(error, "kept");
    }
}

TEST(SfzCanonical, ResolvesLinksAndDotsOrFails)
{
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tembra3-canon-" + juce::Uuid().toString());
    ASSERT_TRUE(root.getChildFile("real").createDirectory());
    ASSERT_TRUE(root.getChildFile("real").createSymbolicLink(root.getChildFile("alias"), true));
    // The expected path is resolved as well, since the temporary folder may itself lie behind a
    // link.
    const auto real = sfz::canonical(root.getChildFile("real"));
    EXPECT_EQ(sfz::canonical(juce::File(root.getFullPathName() + "/alias/../real")), real);
    EXPECT_EQ(sfz::canonical(root.getChildFile("alias")), real);
    EXPECT_NE(failureOf([&] { sfz::canonical(root.getChildFile("missing")); }), "(no failure)");
    root.deleteRecursively();
}

namespace
{
// An 8-bit mono PCM WAV of `frames` frames: a few real bytes, then a hole.
void writeSparseWav(const juce::File& file, std::uint32_t frames)
{
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header make 36, plus the audio.
    out.writeInt(static_cast<int>(36 + frames));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1);     // PCM
    out.writeShort(1);     // mono
    out.writeInt(44100);
    out.writeInt(44100);   // bytes per second
    out.writeShort(1);     // block align
    out.writeShort(8);     // bits
    out.write("data", 4);
    // With one channel of one byte, the number of frames is also the number of data bytes.
    out.writeInt(static_cast<int>(frames));
    for (int i = 0; i < 64; ++i)
        out.writeByte(static_cast<char>(0x80 + i));
    ASSERT_TRUE(file.replaceWithData(out.getData(), out.getDataSize()));
    // The rest of the data is a hole: as long as the header says, on no disk space.
    std::error_code failed;
    // The 64 bytes written above already belong to the audio, so they are taken off again: 108 -
    // 64 + frames, which is the 44-byte header plus the audio. The length then agrees with the
    // header, and the file is not refused as truncated.
    std::filesystem::resize_file(file.getFullPathName().toStdString(), out.getDataSize() - 64 + frames, failed);
    ASSERT_FALSE(failed) << failed.message();
}

// Reads the first field of statm, the process's total virtual size in pages. Gives 0 when the file
// cannot be opened or parsed.
std::size_t addressSpaceBytes()
{
    std::size_t pages = 0;
    if (auto* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Runs in the death-test child: loads with the address space capped.
[[noreturn]] void loadWithLittleMemory(const juce::File& file)
{
    // The cap is set relative to what is already mapped, because a fixed figure could lie below
    // the program's current size. The spare 200 MiB cover ordinary work but not one 280 MB buffer.
    const rlimit limit { addressSpaceBytes() + (200u << 20), RLIM_INFINITY };
    setrlimit(RLIMIT_AS, &limit);
    juce::String error;
    const bool refused = tembra::sfz::load(file, error, {}) == nullptr;
    // The death test matches its pattern against the error stream, so the message has to be
    // printed there.
    std::fprintf(stderr, "%s\n", error.toRawUTF8());
    // Ends the child at once, without running the test framework's cleanup. The exit code carries
    // the strict check of the whole message, while the pattern in the parent looks for only part
    // of it.
    std::_Exit(refused && error == "Not enough memory to load the SFZ instrument." ? 0 : 1);
}
} // namespace

TEST_F(SfzLoad, AnAllocationFailureBecomesAMessage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#else
    // 70 million frames: two 280 MB buffers that the limited child cannot get.
    writeSparseWav(folder.getChildFile("huge.wav"), 70'000'000u);
    const auto file = writeFile("Huge.sfz", "<region> sample=huge.wav\n");
    // This style runs the child in a newly started copy of the test program instead of a bare
    // fork, so it does not inherit the state of other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The cap is set inside the child process, so the tests that run after this one keep their
    // normal memory.
    EXPECT_EXIT(loadWithLittleMemory(file), ::testing::ExitedWithCode(0), "Not enough memory");
#endif
}
