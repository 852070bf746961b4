#pragma once

#include <QString>

/// The per-user settings store, by application name, section and key.
QString GetSetting(const QString &appName, const QString &section, const QString &key, const QString &defaultValue = {});
void SaveSetting(const QString &appName, const QString &section, const QString &key, const QString &value);
