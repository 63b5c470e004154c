#include "widgets/TRadioGroup.h"

#include <QRadioButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Set by the program: the index clamps as a classic radio group's does, and
// the signal comes once for each change, never for the same index again.
TEST(TRadioGroupTest, TheIndexClampsAndSignalsOnlyChanges)
{
    TRadioGroup group(QStringLiteral("Unit"));
    group.setItems({QStringLiteral("Minutes"), QStringLiteral("Hours"), QStringLiteral("Days")});
    QSignalSpy changed(&group, &TRadioGroup::itemIndexChanged);
    const struct {
        int set, index, emitted;
    } cases[] = {
        {1, 1, 1}, {1, 1, 0}, {7, 2, 1}, {2, 2, 0}, {-1, -1, 1}, {-5, -1, 0}, {0, 0, 1},
    };
    for (const auto& c : cases) {
        changed.clear();
        group.setItemIndex(c.set);
        EXPECT_EQ(group.itemIndex(), c.index) << c.set;
        EXPECT_EQ(changed.count(), c.emitted) << c.set;
        for (int i = 0; i < group.count(); ++i)
            EXPECT_EQ(group.button(i)->isChecked(), i == c.index) << c.set;
    }
    // New items: nothing selected, nothing emitted.
    changed.clear();
    group.setItems({QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(group.itemIndex(), -1);
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
