#pragma once

#include <QString>
#include <QStringList>

/// The per-user settings store, by application name, section and key.
QString GetSetting(const QString &appName, const QString &section, const QString &key, const QString &defaultValue = {});
void SaveSetting(const QString &appName, const QString &section, const QString &key, const QString &value);
/// The keys stored in a section, in the store's order.
QStringList GetSettingKeys(const QString &appName, const QString &section);
/// The folder that holds the store's file, where the program keeps its other per-user files.
QString settingsFolder(const QString &appName);
