#pragma once

#include <QDate>

class Connection;

/// Brings the stored 年龄 of every employee up to the age 出生日期 gives on a day, in one
/// transaction and so one event of the change log ("年龄更新：N人"). Rows without a readable
/// birth date keep their stored age; rows already right are not written, so a second run on the
/// same day changes nothing and logs nothing. Returns the number of employees updated.
int updateStoredAges(Connection &connection, const QDate &day);
