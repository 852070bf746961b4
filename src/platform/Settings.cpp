/*
 * Each call opens its own QSettings on the same per-user store, with appName as both organization
 * and application, so no state is shared between calls and reads find what SaveSetting wrote.
 */
#include "Settings.h"

#include <QFileInfo>
#include <QSettings>

QString GetSetting(const QString &appName, const QString &section, const QString &key, const QString &defaultValue)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, appName, appName);
    settings.beginGroup(section);
    const QVariant value = settings.value(key);
    // Only a missing key gives the default; a value stored as empty text comes back empty.
    if (!value.isValid())
        return defaultValue;
    return value.toString();
}

void SaveSetting(const QString &appName, const QString &section, const QString &key, const QString &value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, appName, appName);
    settings.beginGroup(section);
    settings.setValue(key, value);
    settings.endGroup();
    settings.sync();
}

QStringList GetSettingKeys(const QString &appName, const QString &section)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, appName, appName);
    settings.beginGroup(section);
    // Lists the keys directly in the section, not those of nested groups.
    return settings.childKeys();
}

QString settingsFolder(const QString &appName)
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, appName, appName);
    return QFileInfo(settings.fileName()).absolutePath();
}
