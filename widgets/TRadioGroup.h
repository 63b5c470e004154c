#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A titled group of radio buttons with one item index, from -1 (none) to
// count - 1. Setting an index clamps like a classic radio group: above the
// last selects the last, below -1 selects none. itemIndexChanged is emitted
// once for every change of the index, by the user or by the program.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(const QString& caption = {}, QWidget* parent = nullptr);

    // Replaces the items; afterwards no item is selected and nothing is emitted.
    void setItems(const QStringList& items);
    QStringList items() const;
    int count() const;
    QRadioButton* button(int index) const;

    int itemIndex() const { return m_index; }
    void setItemIndex(int index);

signals:
    void itemIndexChanged(int index);

private:
    void updateTabStop();

    void onButtonToggled(int id, bool checked);

    QButtonGroup* m_group;
    int m_index = -1;
};
