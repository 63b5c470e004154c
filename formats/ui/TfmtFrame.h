#pragma once

#include <QFrame>
#include <QListWidget>
#include <QPlainTextEdit>

struct FormatLocale;
class MessageBoxes;
class SettingControls;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRadioGroup;

// A token list laid out in eight columns, filled top to bottom, as tall as
// it takes to show every token whole; each token tells what it stands for
// where that is known.
class TTokenList : public QListWidget {
    Q_OBJECT
public:
    static constexpr int Columns = 8;
    static constexpr int MinimumRows = 6;  // a short list spreads over its columns
    explicit TTokenList(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateGrid();
};

// The format string box. The settings file holds one line per value, so the
// box takes no line break: Enter inserts nothing and a pasted break becomes a space.
class TFormatStringEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

// One output line layout: separators, date and time formats with previews,
// and the format builder. The main window holds four of these.
class TfmtFrame : public QFrame {
    Q_OBJECT
public:
    TfmtFrame(const QString& name, MessageBoxes& boxes, const FormatLocale& locale, QWidget* parent = nullptr);

    TRadioGroup* rgSep1;
    TRadioGroup* rgSep2;
    QGroupBox* GBDate;
    QLineEdit* ebDate;
    QLabel* pnDate;
    QGroupBox* GBTime;
    QLineEdit* ebTime;
    QLabel* pnTime;
    QGroupBox* GBFormatBuilder;
    QWidget* Panel1;
    QPushButton* btnClear;
    QLabel* Label6;
    TTokenList* lbTokens;
    TFormatStringEdit* ebFormatString;

    // Binds the frame's settings under `prefix` (its name and a dot).
    void bindSettings(SettingControls& controls, const QString& prefix);
    // Offers the tokens of the frame's kind of line.
    void FillTokenList(const QStringList& tokens);
    // With SQL support the service writes no lines of this layout.
    void setSqlMode(bool sql);

    // The frame's change hook: marks the configuration changed.
    void cfgChanged();
    void lbTokensDblClick();
    void btnClearClick();
    void ebDateChange();
    void ebTimeChange();

signals:
    void configChanged();

private:
    void connectHandlers(MessageBoxes& boxes);

    const FormatLocale& m_locale;
};
