#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TRadioGroup;

// Sets a check box or a radio group without running the handler bound to it,
// whether or not the state changes.
void SetCheckedSilently(bool value, QCheckBox* box);
void SetItemIndexSilently(int value, TRadioGroup* group);

// A memo's setter reports a change even for equal text; setting the text it
// already holds must be no change.
void setMemoText(QPlainTextEdit* memo, const QString& text);

// A sunken panel that shows a caption.
QLabel* makePanel(const QString& caption, QWidget* parent);
// A panel used as a page heading: large bold type on the button-shadow colour.
QLabel* makeHeading(const QString& caption, QWidget* parent);
// Shows every label below root as plain text: values from the settings, the
// log, a server or a driver must never be read as rich text.
void showLabelsAsPlainText(QWidget* root);
// Names an input that has no visible label, for screen readers and as a tooltip.
void describe(QWidget* widget, const QString& name);

// Marks a box whose value the collector would refuse: a red frame and a
// tooltip that says what it accepts. Nothing is blocked: the value stays and
// is saved as typed. An empty reason takes the mark away.
void markRefused(QLineEdit* box, const QString& reason);
bool isMarkedRefused(const QLineEdit* box);

// The hourglass while work runs on the window's thread; the cursor before it comes back.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
