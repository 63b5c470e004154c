#pragma once

#include <QString>

class QLabel;
class QWidget;

// A sunken panel that shows a caption.
QLabel* makePanel(const QString& caption, QWidget* parent);
// A panel used as a page heading: large bold type on the button-shadow colour.
QLabel* makeHeading(const QString& caption, QWidget* parent);
// Shows every label below root as plain text: values from the settings, the
// log, a server or a driver must never be read as rich text.
void showLabelsAsPlainText(QWidget* root);
// Names an input that has no visible label, for screen readers and as a tooltip.
void describe(QWidget* widget, const QString& name);
