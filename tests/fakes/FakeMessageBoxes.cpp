/*
 * Answers each shown box from the front of the script in order, or after answerEveryBox() with the
 * box's default button. A box the script did not expect fails the test, and so does each scripted
 * box still left at destruction.
 */
#include "fakes/FakeMessageBoxes.h"

#include <gtest/gtest.h>

FakeMessageBoxes::~FakeMessageBoxes()
{
    for (const Expected& e : m_script)
        ADD_FAILURE() << "expected box was never shown: " << e.text.toStdString();
}

void FakeMessageBoxes::expect(const QString& text, BoxAnswer answer)
{
    m_script.push_back({text, answer});
}

void FakeMessageBoxes::expectAny(BoxAnswer answer)
{
    m_script.push_back({QStringLiteral("<any text>"), answer, true});
}

BoxAnswer FakeMessageBoxes::show(const MessageBox& box)
{
    m_shown.push_back(box);
    m_owners << (box.owner ? box.owner->objectName() : QString());
    if (onShow)
        onShow(box);
    // This runs before the script is consulted, so scripted entries stay queued and still fail at
    // destruction.
    if (m_answerEvery)
        return box.defaultButton;
    if (m_script.empty()) {
        ADD_FAILURE() << "unexpected box: " << box.text.toStdString();
        return BoxAnswer::Cancel;
    }
    const Expected next = m_script.front();
    m_script.pop_front();
    if (!next.anyText) {
        EXPECT_EQ(box.text.toStdString(), next.text.toStdString()) << "boxes came in another order";
    }
    return next.answer;
}

QStringList FakeMessageBoxes::texts() const
{
    QStringList result;
    for (const MessageBox& box : m_shown)
        result << box.text;
    return result;
}
