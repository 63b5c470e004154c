/*
 * Builds the log page: a one-column, read-only table for the service log with its headers and grid
 * hidden, and under it a row with the refresh button, the verbose switch and the clear button. The
 * constructor only creates and lays out the widgets and connects no signals, so the public members
 * are there for other code to wire up.
 */
#include "logview/TLogPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

TLogPage::TLogPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TSLog"));

    MemoMessage = new QTableView(this);
    MemoMessage->setObjectName(QStringLiteral("MemoMessage"));
    MemoMessage->setAccessibleName(QStringLiteral("Service log"));
    MemoMessage->horizontalHeader()->hide();
    MemoMessage->horizontalHeader()->setStretchLastSection(true);
    MemoMessage->verticalHeader()->hide();
    MemoMessage->setShowGrid(false);
    MemoMessage->setWordWrap(false);
    // The scroll bar is there from the start, so the view's width does not change when the log
    // grows past one screen.
    MemoMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoMessage->setSelectionBehavior(QAbstractItemView::SelectRows);
    MemoMessage->setSelectionMode(QAbstractItemView::ExtendedSelection);
    MemoMessage->setEditTriggers(QAbstractItemView::NoEditTriggers);

    btnRefreshLog = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Refresh"), this);
    btnRefreshLog->setObjectName(QStringLiteral("btnRefreshLog"));
    cbVerbose = new QCheckBox(QStringLiteral("Verbose Log (Note: this will generate a large log file). "), this);
    cbVerbose->setObjectName(QStringLiteral("cbVerbose"));
    btnClearLog = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Clear Log"), this);
    btnClearLog->setObjectName(QStringLiteral("btnClearLog"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnRefreshLog);
    bottom->addSpacing(12);
    bottom->addWidget(cbVerbose);
    // The stretch pushes the clear button to the right edge, away from refresh.
    bottom->addStretch(1);
    bottom->addWidget(btnClearLog);

    auto* layout = new QVBoxLayout(this);
    // Stretch factor 1 gives the table all the height the button row does not take.
    layout->addWidget(MemoMessage, 1);
    layout->addLayout(bottom);
}
