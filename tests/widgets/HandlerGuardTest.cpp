// The general error report: an error that escapes a handler ends that
// handler with one box, in the words the report gives it.
#include "widgets/HandlerGuard.h"
#include "fakes/FakeMessageBoxes.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(HandlerGuardTest, TheReportEndsInAFullStop)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Disk full", "Disk full."}, {"Done.", "Done."}, {"Error Writing Log File!", "Error Writing Log File!"},
        {"(code 5)", "(code 5)"}, {"code 5", "code 5."}, {"a/", "a/."}, {"a-", "a-"}, {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(withFullStop(QLatin1String(text)), QLatin1String(shown)) << text;
}

TEST(HandlerGuardTest, AnUncaughtErrorEndsTheHandlerWithABox)
{
    FakeMessageBoxes seam;
    MessageBoxes boxes(seam, QStringLiteral("Telvara"));
    seam.expect(QStringLiteral("Disk full."));
    bool after = false;
    runGuarded(boxes, [&] {
        throw std::runtime_error("Disk full");
        after = true;
    });
    EXPECT_FALSE(after);
    ASSERT_EQ(seam.shown().size(), 1u);
    EXPECT_EQ(seam.shown()[0].title, QStringLiteral("Telvara"));
    EXPECT_EQ(seam.shown()[0].icon, BoxIcon::Error);

    seam.expect(QStringLiteral("Unknown error."));
    runGuarded(boxes, [] { throw 42; });
}

} // namespace
