// SPDX-License-Identifier: GPL-3.0-or-later
// The aspect ratio as a value (its parsing and messages, as the editor's setter has always
// had them), the list of ratio presets and the portrait/landscape swap.
#include "editor/core/frame_ratio.h"
#include "editor/core/ratio_presets.h"

#include "raster/core/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ramkor {
namespace {

TEST(AspectRatioValue, KeepsTheTextTheNumbersAndTheReducedPair)
{
    const AspectRatio r = AspectRatio::parse("6:8");
    EXPECT_EQ(r.text(), "6:8");
    EXPECT_EQ(r.x(), 6);
    EXPECT_EQ(r.y(), 8);
    EXPECT_EQ(r.gcd(), 2);
    EXPECT_EQ(r.reduced(), (AspectPair{3, 4}));
    const AspectRatio initial;
    EXPECT_EQ(initial.text(), "3:4");
    EXPECT_EQ(initial.reduced(), (AspectPair{3, 4}));
    EXPECT_EQ(AspectRatio::parse("3:4"), initial);
    EXPECT_NE(AspectRatio::parse("03:4"), initial) << "the text is part of the value";
    EXPECT_EQ(AspectRatio::parse("1920:1080").reduced(), (AspectPair{16, 9}));
}

TEST(AspectRatioValue, RefusesWithTheSettersMessages)
{
    struct Refused {
        const char* text;
        bool conversion; // ConvertError rather than InvalidArgument
        const char* message;
    };
    const std::vector<Refused> refused{
        {"16x9", false, "Aspect ratio value is invalid. 16x9 contain invalid number."},
        {"3:", false, "Aspect ratio value is invalid. 3: contain invalid number."},
        {"34", false, "Aspect ratio value is invalid. 34 contain invalid number."},
        {":5", false, "Aspect ratio value is invalid. :5 contain invalid number."},
        {"0:5", false, "Aspect ratio value is invalid. 0:5 contain invalid number."},
        {" 3:4", false, "Aspect ratio value is invalid.  3:4 contain invalid number."},
        {"3:4:5", true, "\"4:5\" is an invalid integer"},
        {"2147483648:1", true, "\"2147483648\" is an invalid integer"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.text);
        try {
            AspectRatio::parse(r.text);
            ADD_FAILURE() << "accepted";
        } catch (const ConvertError& e) {
            EXPECT_TRUE(r.conversion);
            EXPECT_STREQ(e.what(), r.message);
        } catch (const InvalidArgument& e) {
            EXPECT_FALSE(r.conversion);
            EXPECT_STREQ(e.what(), r.message);
        }
        EXPECT_FALSE(AspectRatio::tryParse(r.text));
    }
    EXPECT_TRUE(AspectRatio::tryParse("2147483647:1"));
}

TEST(RatioPresets, TheListsEntriesInOrderWithTheirScriptNames)
{
    std::vector<std::string> captions, names;
    for (const RatioPreset& p : ratioPresets()) {
        captions.emplace_back(p.caption);
        names.emplace_back(p.scriptName);
        // Each fixed entry's ratio is one the editor takes, and its own caption.
        if (p.kind == RatioPreset::Kind::fixed) {
            EXPECT_TRUE(AspectRatio::tryParse(std::string(p.ratio))) << p.ratio;
            EXPECT_EQ(p.caption, p.ratio);
        } else {
            EXPECT_TRUE(p.ratio.empty());
        }
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Довільні", "Як у зображення", "1:1", "4:5", "3:4", "2:3", "9:16",
                                                  "5:4", "4:3", "3:2", "16:9"}));
    EXPECT_EQ(names, (std::vector<std::string>{"free", "picture", "1:1", "4:5", "3:4", "2:3", "9:16", "5:4", "4:3",
                                               "3:2", "16:9"}));
    EXPECT_EQ(presetByScriptName("free"), 0u);
    EXPECT_EQ(presetByScriptName("16:9"), 10u);
    EXPECT_FALSE(presetByScriptName("Довільні"));
    EXPECT_FALSE(presetByScriptName("16:10"));
}

TEST(RatioPresets, TypedRatioFindsItsEntryOrNone)
{
    EXPECT_EQ(presetForRatio("4:5"), 3u);
    EXPECT_EQ(presetForRatio("1:1"), 2u);
    EXPECT_EQ(presetForRatio("16:9"), 10u);
    // Only the text as listed: a multiple, a space or an unfinished text has no entry.
    for (const char* text : {"8:10", " 4:5", "4:5 ", "4:", "", "free", "Довільні", "2:2"})
        EXPECT_FALSE(presetForRatio(text)) << text;
}

TEST(RatioPresets, SwapTurnsPortraitIntoLandscape)
{
    EXPECT_EQ(swappedRatioText("4:5"), "5:4");
    EXPECT_EQ(swappedRatioText("16:9"), "9:16");
    EXPECT_EQ(swappedRatioText("1:1"), "1:1");
    EXPECT_EQ(swappedRatioText("6000:4001"), "4001:6000");
    // Whatever is in the field is swapped at its first colon; applying it reports the error.
    EXPECT_EQ(swappedRatioText("3:4:5"), "4:5:3");
    EXPECT_EQ(swappedRatioText("3:"), ":3");
    EXPECT_EQ(swappedRatioText("16x9"), "16x9");
    // Each listed ratio's swap is listed too.
    for (const RatioPreset& p : ratioPresets()) {
        if (p.kind == RatioPreset::Kind::fixed) {
            EXPECT_TRUE(presetForRatio(swappedRatioText(std::string(p.ratio)))) << p.ratio;
        }
    }
}

} // namespace
} // namespace ramkor
