#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The find bar under the log (Ctrl+F): a text or regular expression, match
// case, previous and next, how many lines match, and a switch that shows only
// the matching lines. It only asks; the page does the finding.
class TLogFindBar : public QWidget {
    Q_OBJECT
public:
    explicit TLogFindBar(QWidget* parent = nullptr);

    QLineEdit* ebFind;
    QCheckBox* cbRegularExpression;
    QCheckBox* cbMatchCase;
    QToolButton* btnPrevious;
    QToolButton* btnNext;
    QLabel* lbMatches;
    QCheckBox* cbOnlyMatching;
    QToolButton* btnClose;

signals:
    void patternChanged();
    void findNext();
    void findPrevious();
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
