#pragma once

#include "platform/MessageBoxes.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

// Records every box in order and answers from a script. A box that the
// script did not expect fails the test, and so does a scripted box that was
// never shown.
class FakeMessageBoxes : public IMessageBoxSeam {
public:
    ~FakeMessageBoxes() override;

    // The next box must have this text; it is answered with `answer`.
    void expect(const QString& text, BoxAnswer answer = BoxAnswer::Ok);
    // The next box may have any text (one the test cannot know, such as a driver's).
    void expectAny(BoxAnswer answer = BoxAnswer::Ok);
    // Every box from now on is recorded and answered with its default button,
    // as a user clicking through would: for tests that drive every control.
    void answerEveryBox() { m_answerEvery = true; }

    BoxAnswer show(const MessageBox& box) override;
    // Runs as each box is shown: to look at the window behind it.
    std::function<void(const MessageBox&)> onShow;

    const std::vector<MessageBox>& shown() const { return m_shown; }
    QStringList texts() const;
    // The object name of the window each box belonged to when it was shown
    // (empty: none), in order.
    const QStringList& owners() const { return m_owners; }
    void clear()
    {
        m_shown.clear();
        m_owners.clear();
    }

private:
    struct Expected {
        QString text;
        BoxAnswer answer;
        bool anyText = false;
    };
    std::deque<Expected> m_script;
    std::vector<MessageBox> m_shown;
    QStringList m_owners;
    bool m_answerEvery = false;
};
