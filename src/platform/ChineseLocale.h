#pragma once

class QCoreApplication;

/// Before the application is made: the locale Qt takes from the system is Chinese whatever LANG
/// and LC_ALL say, so that Qt's own dialogs write dates, sizes and file types in Chinese.
void useChineseLocale();
/// Once the application is made: Qt's own texts (file types, buttons of its dialogs) in Chinese.
void installChineseTranslations(QCoreApplication &app);
