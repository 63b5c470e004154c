#include "widgets/TRadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    connect(m_group, &QButtonGroup::idToggled, this, &TRadioGroup::onButtonToggled);
}

void TRadioGroup::setItems(const QStringList& items)
{
    const QList<QAbstractButton*> old = m_group->buttons();
    for (QAbstractButton* b : old) {
        m_group->removeButton(b);
        delete b;
    }
    m_index = -1;
    // The buttons come where the group stands in the focus order, wherever
    // in the window's life they are made: after the last control before it
    // that takes focus (the group itself takes none).
    QWidget* previous = this;
    do
        previous = previous->previousInFocusChain();
    while (previous != this && previous->focusPolicy() == Qt::NoFocus);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        m_group->addButton(b, i);
        layout()->addWidget(b);
        if (previous != this)
            setTabOrder(previous, b);
        previous = b;
    }
    updateTabStop();
}

void TRadioGroup::updateTabStop()
{
    // Tab lands on the selected item (the first while none is); the arrow
    // keys move between the items.
    const int stop = m_index >= 0 ? m_index : 0;
    for (int i = 0; i < count(); ++i)
        button(i)->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

QStringList TRadioGroup::items() const
{
    QStringList result;
    for (int i = 0; i < count(); ++i)
        result << button(i)->text();
    return result;
}

int TRadioGroup::count() const { return int(m_group->buttons().size()); }

QRadioButton* TRadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton*>(m_group->button(index));
}

void TRadioGroup::setItemIndex(int index)
{
    index = qBound(-1, index, count() - 1);
    if (index == m_index)
        return;
    if (index >= 0) {
        button(index)->setChecked(true);  // reported through onButtonToggled
        return;
    }
    // An exclusive group cannot be emptied by unchecking its checked button.
    m_group->setExclusive(false);
    button(m_index)->setChecked(false);
    m_group->setExclusive(true);
    m_index = -1;
    updateTabStop();
    emit itemIndexChanged(m_index);
}

void TRadioGroup::onButtonToggled(int id, bool checked)
{
    if (!checked || id == m_index)
        return;
    m_index = id;
    updateTabStop();
    emit itemIndexChanged(m_index);
}
