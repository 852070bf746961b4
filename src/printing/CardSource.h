#pragma once

#include "RecordCard.h"

#include <QList>
#include <QString>
#include <QStringList>

class Connection;

/// The company's name as 公司信息 holds it, trimmed; empty when there is no company record.
QString companyName(Connection &connection);

/// The cards of the employees with these numbers, read from v员工详细资料, in the order given.
/// A number that is no longer in the table is left out. Raises on a database failure.
QList<CardRecord> readCards(Connection &connection, const QStringList &numbers);
