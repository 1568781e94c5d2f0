/*
 * Checks the size a sheet gets from its designed size, its minimum, the window and the screen. All
 * cases run through one table and one call of sheetFrameSize, so a new rule needs only a new row.
 */
#include <gtest/gtest.h>

#include <QSize>

#include "app/features/shared/sheet_frame.h"

namespace quorvane::app {
namespace {

TEST(SheetFrameSize, ShrinksToTheWindowLessTheMarginDownToTheMinimumAndNeverPastTheScreen) {
    struct Case {
        const char* name;
        QSize designed;
        QSize minimum;
        // A default QSize() is invalid, -1 by -1, and stands for a size that is not known; the
        // limit is then skipped.
        QSize window;
        QSize screen;
        QSize expected;
    };
    // The margin is 24 in each direction: a window of 1000 by 650 leaves 976 by 626. With cards 18
    // inside a window 1160 wide, their outlines span 1124, so a sheet of 1120 ends 2 short on each
    // side and grows to 1160 - 24 = 1136. At 1166 the gap is 5 and it still grows; at 1168 it is 6
    // and the designed 1120 stays.
    const Case cases[] = {
        {"room for it", QSize(1080, 720), QSize(900, 580), QSize(1400, 900), QSize(1600, 1000), QSize(1080, 720)},
        {"exactly the window less the margin", QSize(976, 626), QSize(900, 580), QSize(1000, 650), QSize(1600, 1000),
         QSize(976, 626)},
        {"narrow, short window", QSize(1080, 720), QSize(900, 580), QSize(1000, 650), QSize(1600, 1000),
         QSize(976, 626)},
        // The window's cards lie 18 inside it: a sheet would stop 2 short of their outlines, which then
        // ran along its edges; it reaches over them instead.
        {"edges just inside the cards' outlines", QSize(1120, 720), QSize(940, 600), QSize(1160, 760),
         QSize(1600, 1000), QSize(1136, 736)},
        {"edges 5 outside the outlines", QSize(1120, 720), QSize(940, 600), QSize(1166, 766), QSize(1600, 1000),
         QSize(1142, 742)},
        {"edges clear of the outlines", QSize(1120, 720), QSize(940, 600), QSize(1168, 768), QSize(1600, 1000),
         QSize(1120, 720)},
        {"edges over the outlines", QSize(1120, 720), QSize(940, 600), QSize(1150, 750), QSize(1600, 1000),
         QSize(1120, 720)},
        {"held at the minimum", QSize(900, 800), QSize(720, 690), QSize(1000, 650), QSize(1600, 1000), QSize(900, 690)},
        {"window smaller than the minimum", QSize(1120, 720), QSize(940, 600), QSize(800, 500), QSize(1600, 1000),
         QSize(940, 600)},
        {"screen smaller than the minimum", QSize(1120, 720), QSize(940, 600), QSize(1000, 650), QSize(800, 600),
         QSize(800, 600)},
        {"fixed size", QSize(720, 650), QSize(720, 650), QSize(1000, 650), QSize(1600, 1000), QSize(720, 650)},
        {"minimum above the design", QSize(500, 300), QSize(600, 400), QSize(400, 200), QSize(1600, 1000),
         QSize(500, 300)},
        {"nothing known", QSize(1040, 760), QSize(760, 560), QSize(), QSize(), QSize(1040, 760)},
        {"only the screen known", QSize(1040, 760), QSize(760, 560), QSize(), QSize(1024, 700), QSize(1024, 700)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sheetFrameSize(c.designed, c.minimum, c.window, c.screen), c.expected);
    }
}

} // namespace
} // namespace quorvane::app
