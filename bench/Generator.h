#pragma once

#include <QString>

/// Fills a database with a large, realistic company: departments on five levels (unique names of
/// at most 16 characters, parents by name) and employees with Chinese values in every column,
/// list columns drawn from the database's own reference tables. The same seed gives the same
/// company. A missing file is first created with Schema::createDatabase.
void generateCompany(const QString &dbPath, int employees = 20000, int departments = 300, unsigned seed = 1);
