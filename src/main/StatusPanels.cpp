/*
 * Builds three sunken labels in a status bar and addresses them from 1, while the array behind
 * them counts from 0. Reading and writing a text both go through panel, so its range check covers
 * them too.
 */
#include "StatusPanels.h"

#include "core/RuntimeError.h"

#include <QLabel>

using namespace Qt::StringLiterals;

StatusPanels::StatusPanels(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(this);
        label->setObjectName(u"staInfoPanel%1"_s.arg(i + 1));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
        label->setMargin(0);
        m_panels[i] = label;
    }
    addWidget(m_panels[0], 1);
    m_panels[1]->setMinimumWidth(140);
    m_panels[2]->setMinimumWidth(140);
    addPermanentWidget(m_panels[1]);
    addPermanentWidget(m_panels[2]);
}

QLabel *StatusPanels::panel(int index) const
{
    // Index 3 gives m_panels[2]; 0 and 4 throw before the array is touched.
    if (index < 1 || index > 3)
        throw RuntimeError(ErrIndexOutOfBounds, u"索引超出范围"_s);
    return m_panels[index - 1];
}

QString StatusPanels::text(int index) const
{
    return panel(index)->text();
}

void StatusPanels::setText(int index, const QString &text)
{
    panel(index)->setText(text);
}
