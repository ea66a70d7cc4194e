#pragma once
// A small editor under test: a hand-driven clock, counters for the callbacks, and helpers that
// import ready media and read ranges back as plain pairs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/editor_state.h"
#include "core/text_table.h"

namespace zx::core::testing {

using Spans = std::vector<std::pair<double, double>>;

class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetLanguage("ko");
        ed.onChanged = [this] { ++changed; };
        ed.onDocumentReplaced = [this] { ++replaced; };
        ed.onMediaRemoved = [this](int id) { removed.push_back(id); };
    }
    void TearDown() override { SetLanguage("ko"); }

    // Imports a file and delivers a successful analysis for it.
    int AddReady(const std::string& name, double dur, float fps = 25) {
        const int id = ed.AddMedia(ImportRequest{"/media/" + name, name, "MP4", 1.0});
        ed.ApplyAnalysis(id, true, dur, 160, 90, fps);
        return id;
    }

    // A ready 60 s source that is active, with the history emptied.
    int Source60() {
        const int id = AddReady("a.mp4", 60);
        ed.SelectMedia(id);
        ed.undoStack.clear();
        return id;
    }

    Spans RangesOf(int id) const {
        Spans out;
        auto it = ed.doc.ranges.find(id);
        if (it != ed.doc.ranges.end()) {
            for (const Range& r : it->second) out.emplace_back(r.s, r.e);
        }
        return out;
    }

    void SetRanges(int id, const Spans& spans) {
        auto& list = ed.doc.ranges[id];
        list.clear();
        for (auto [s, e] : spans) list.push_back(Range{s, e});
    }

    static void ExpectSpans(const Spans& got, const Spans& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << "range " << i;
            EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << "range " << i;
        }
    }

    // Sorted, non-overlapping, each with s < e.
    static void ExpectWellFormed(const Spans& got) {
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_LT(got[i].first, got[i].second) << "range " << i;
            if (i > 0) {
                EXPECT_LE(got[i - 1].second, got[i].first) << "range " << i;
            }
        }
    }

    double now = 1000.0;
    EditorState ed{[this] { return now; }};
    int changed = 0;
    int replaced = 0;
    std::vector<int> removed;
};

}  // namespace zx::core::testing
