#pragma once

#include <QString>

/// The stored form of a password: libsodium's Argon2id string (salt and hash in one text) of
/// the password with leading and trailing blanks removed.
namespace Password {
QString hash(const QString &password);
/// True when the trimmed typed password matches the stored form; false for an empty or
/// malformed stored form.
bool verify(const QString &stored, const QString &typed);
/// True when verify can accept some password against stored: an Argon2id string of the form
/// hash makes, with its parameters, salt and hash whole.
bool isUsable(const QString &stored);
}
