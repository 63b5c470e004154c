#pragma once

#include <QTableView>

class LogLinesModel;

// The log's lines in a virtualised one-column view: a log of millions of
// lines costs only its line offsets, where a text document would hold every
// line. Lines can be selected and copied (Ctrl+C or the context menu).
class TLogView : public QTableView {
    Q_OBJECT
public:
    explicit TLogView(QWidget* parent = nullptr);

    LogLinesModel* lines() const { return m_lines; }
    void copySelection() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    LogLinesModel* m_lines;
};
