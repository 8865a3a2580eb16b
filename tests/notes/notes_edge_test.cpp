// The edge controller's share of the document controller: the tab size and
// the automatic hiding of closed tabs.
#include "NotesTestSupport.h"

#include "settings/Settings.h"
#include "notes/KXEdgeDocumentController.h"
#include "platform/UserDefaults.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"

using namespace notes_test;
using testing_support::writeFile;

namespace {

class EdgeControllerTest : public NotesTest {};

struct ScaleCase {
    double size;
    double scale;
};

class TabScaleTest : public EdgeControllerTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(TabScaleTest, EveryThemeTakesTheScaleOfTheTabSize) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("a")));
    KXEdgeDocumentController* edge = startEdge();
    KXDocument* note = document("a.rtf");
    recorder(note)->calls.clear();
    edge->setHeaderSize(GetParam().size);
    for (Theme* theme : ThemeManager::sharedManager()->allThemes()) EXPECT_DOUBLE_EQ(theme->scale(), GetParam().scale);
    ASSERT_NE(note->model()->theme(), nullptr);
    EXPECT_DOUBLE_EQ(note->model()->theme()->scale(), GetParam().scale);
    EXPECT_TRUE(recorder(note)->calls.contains("scaleChanged"));
    EXPECT_TRUE(recorder(note)->calls.contains("unhide"));
}

INSTANTIATE_TEST_SUITE_P(Table, TabScaleTest,
                         ::testing::Values(ScaleCase{0, 0.2}, ScaleCase{50, 0.6}, ScaleCase{100, 1.0}));

TEST_F(EdgeControllerTest, ClosedTabsHide4SecondsAfterTheLastUnhide) {
    settings::store().setBool(true, Settings::KXAutoHide);
    ASSERT_TRUE(writeFile(docPath("open.rtf"), noteRtf("a")));
    ASSERT_TRUE(writeFile(docPath("closed.rtf"), noteRtf("b")));
    KXEdgeDocumentController* edge = startEdge();
    document("open.rtf")->model()->setExpanded(true);
    clock->advance(3.0);
    edge->unhideDocuments(); // shows them again and restarts the 4 seconds
    clock->advance(3.9);
    EXPECT_FALSE(recorder(document("closed.rtf"))->calls.contains("hide"));
    clock->advance(0.1);
    EXPECT_TRUE(recorder(document("closed.rtf"))->calls.contains("hide"));
    EXPECT_FALSE(recorder(document("open.rtf"))->calls.contains("hide"));
    EXPECT_FALSE(edge->isHideTimerActive());
}

TEST_F(EdgeControllerTest, WithoutAutoHideNothingHides) {
    ASSERT_TRUE(writeFile(docPath("closed.rtf"), noteRtf("b")));
    KXEdgeDocumentController* edge = startEdge();
    EXPECT_FALSE(edge->isHideTimerActive());
    clock->advance(60);
    EXPECT_FALSE(recorder(document("closed.rtf"))->calls.contains("hide"));
}

} // namespace
