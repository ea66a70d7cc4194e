/*
 * Checks the 64-bit hash against its definition, and then results that build on it. Expected
 * values are recomputed from kHash64Initial with the same xor-then-multiply step, so the constants
 * are not repeated here. Hashing in pieces is tested by giving one call's result to the next as
 * its start value. The later tests cover the hues an import gets from its name and the fixed
 * entries of the demo library.
 */
#include "core/hash64.h"

#include <gtest/gtest.h>

#include <string>

#include "core/demo_library.h"
#include "editor_fixture.h"

namespace zx::core {
namespace {

TEST(Hash64, IsFnv1aWithItsOwnInitialValue) {
    // With no bytes there is no step to apply, so the initial value comes back untouched.
    EXPECT_EQ(Hash64(""), kHash64Initial);
    // One byte: (init ^ 'a') * prime, modulo 2^64.
    EXPECT_EQ(Hash64("a"), (kHash64Initial ^ 0x61u) * kHash64Prime);
    const std::string text = "Vlog_Tokyo_Trip_4K.mov";
    EXPECT_EQ(Hash64Bytes(text.data(), text.size()), Hash64(text));
    EXPECT_EQ(Hash64Bytes("Trip_4K.mov", 11, Hash64("Vlog_Tokyo_")), Hash64(text));
    // Pieces hashed in sequence equal the whole.
    EXPECT_EQ(Hash64("Trip_4K.mov", Hash64("Vlog_Tokyo_")), Hash64(text));
    // Bytes above 0x7F are taken unsigned.
    const std::string hangul = "한";
    // In UTF-8 this text is ED 95 9C. Read as signed char, such bytes would be sign-extended and
    // disturb the upper 56 bits, so the loop takes them as unsigned char.
    uint64_t h = kHash64Initial;
    for (unsigned char b : hangul) h = (h ^ b) * kHash64Prime;
    EXPECT_EQ(Hash64(hangul), h);
}

using testing::EditorTest;

TEST_F(EditorTest, ImportedHuesComeFromTheName) {
    // The second hue is 38 above the first here (43 and 81, 29 and 67). The two "abc" entries
    // differ in path, so their equal hues show that the path plays no part.
    const int empty = ed.AddMedia(ImportRequest{"/x/1", "", "", 0});
    const int abc = ed.AddMedia(ImportRequest{"/x/2", "abc", "", 0});
    const int abc2 = ed.AddMedia(ImportRequest{"/y/abc", "abc", "", 0});
    EXPECT_FLOAT_EQ(ed.FindMedia(empty)->hue, 43.0f);
    EXPECT_FLOAT_EQ(ed.FindMedia(empty)->hue2, 81.0f);
    EXPECT_FLOAT_EQ(ed.FindMedia(abc)->hue, 29.0f);
    EXPECT_FLOAT_EQ(ed.FindMedia(abc)->hue2, 67.0f);
    EXPECT_EQ(ed.FindMedia(abc2)->hue, ed.FindMedia(abc)->hue);
    EXPECT_EQ(ed.FindMedia(abc2)->hue2, ed.FindMedia(abc)->hue2);
}

TEST(DemoLibrary, FourFixedEntriesWithoutFiles) {
    auto demo = DemoLibrary();
    ASSERT_EQ(demo.size(), 4u);
    // The hues are listed in pairs because their distance varies: 38, 30, 38 and 28.
    struct Want {
        int id;
        const char* name;
        const char* ext;
        double dur, sizeMB;
        float hue, hue2;
    } want[] = {
        {1, "Vlog_Tokyo_Trip_4K.mov", "MOV", 504.0, 1228.8, 206, 244},
        {2, "Tokyo_Subway_Timelapse.mov", "MOV", 135.0, 337.9, 158, 188},
        {3, "Game_League_Match_08.mkv", "MKV", 1268.0, 2969.6, 262, 300},
        {4, "Penta_Kill_Replay.mp4", "MP4", 58.0, 96.0, 16, 44},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const MediaItem& m = demo[i];
        EXPECT_EQ(m.id, want[i].id);
        EXPECT_EQ(m.name, want[i].name);
        EXPECT_EQ(m.ext, want[i].ext);
        EXPECT_EQ(m.dur, want[i].dur);
        EXPECT_EQ(m.sizeMB, want[i].sizeMB);
        EXPECT_EQ(m.hue, want[i].hue);
        EXPECT_EQ(m.hue2, want[i].hue2);
        EXPECT_TRUE(m.path.empty());
        EXPECT_FALSE(m.analyzing);
        EXPECT_EQ(m.w, 0);
        EXPECT_EQ(m.h, 0);
        EXPECT_EQ(m.fps, 0.0f);
        EXPECT_TRUE(m.keyframes.empty());
        EXPECT_TRUE(IsReady(m));
    }
    // auto copied the returned object, so equal pointers mean that it is a view of shared entries
    // and not a container of its own.
    EXPECT_EQ(DemoLibrary().data(), demo.data());  // built once
}

}  // namespace
}  // namespace zx::core
