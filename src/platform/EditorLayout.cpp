/*
 * Builds the skeleton that editor dialogs share and returns the parts the window still has to
 * fill. It works from the outside in: the tab page with the caller's grid, the frame with an empty
 * field layout, then the two button rows. Qt's parent chain ends at the window, which thus owns
 * all of it, and presses come back through one callback.
 */
#include "EditorLayout.h"

#include "Twips.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

EditorLayout buildEditorLayout(QWidget *window, const QString &tabCaption, QWidget *grid,
                               const std::array<QString, 5> &captions, int buttonWidthTwips, int buttonHeightTwips,
                               const std::function<void(int)> &clicked)
{
    EditorLayout parts;
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);

    parts.tab = new QTabWidget(window);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    parts.tab->addTab(page, tabCaption);
    outer->addWidget(parts.tab, 1);
    column->addWidget(grid, 1);

    parts.frame = new QGroupBox(u"编辑"_s, page);
    column->addWidget(parts.frame);
    auto *frame = new QVBoxLayout(parts.frame);
    frame->setContentsMargins(8, 4, 8, 8);
    frame->setSpacing(8);
    parts.fields = new QGridLayout;
    parts.fields->setHorizontalSpacing(6);
    parts.fields->setVerticalSpacing(4);
    parts.fields->setColumnStretch(1, 1);
    frame->addLayout(parts.fields);

    auto makeButton = [&](int index, QWidget *parent) {
        auto *button = new QPushButton(captions[size_t(index)], parent);
        // When the window is a Form, showing it turns this off again for the non-default buttons
        // and marks them, so that Enter still presses the focused one.
        button->setAutoDefault(true);
        button->setFixedSize(Twips::toPx(buttonWidthTwips), Twips::toPx(buttonHeightTwips));
        // The callback is captured by copy because presses arrive long after this function has
        // returned.
        QObject::connect(button, &QPushButton::clicked, window, [clicked, index] { clicked(index); });
        parts.buttons[size_t(index)] = button;
        return button;
    };
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            row->addStretch(1); // spread across the frame
        row->addWidget(makeButton(i, parts.frame));
    }
    frame->addLayout(row);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(makeButton(4, window));
    parts.buttons[4]->setDefault(true);
    outer->addLayout(bottom);
    return parts;
}
