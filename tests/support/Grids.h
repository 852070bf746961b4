#pragma once

#include <QAbstractItemModel>
#include <QStringList>
#include <QTableView>
#include <QtTest>

/// A click on a cell of a grid, as the user does it: the row is scrolled into view first.
inline void clickCell(QTableView *grid, int row, int column = 0)
{
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

/// The texts a grid shows in one column, in row order.
inline QStringList columnTexts(const QTableView *grid, int column)
{
    QStringList texts;
    const QAbstractItemModel *model = grid->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}
