#pragma once

// Inside the data layer only: the values of the change log's 旧值 and 新值 on the server. The
// file keeps each one with its own kind (integer, real, text, NULL); the server keeps them as
// jsonb scalars so that the kind comes back: a JSON number without a point or an exponent is
// an integer, one with a point a real (a real is always written with its point), a string text.

#include <QByteArray>
#include <QtGlobal>

#include <string>

namespace ServerJson {

inline constexpr unsigned JsonbOid = 3802;

/// A scalar read from the server's text form of a jsonb value.
struct Scalar {
    enum Kind { Null, Integer, Real, Text, Other } kind = Null;
    qint64 integer = 0;
    double real = 0;
    const char *bytes = nullptr; ///< the text (Text, Other): into the given form, or into decoded
    int length = 0;
};

/// Reads text (length bytes, the server's output of a jsonb value). A string with escapes is
/// decoded into decoded, which then holds the bytes; an object or array comes as Other, its
/// JSON text as is.
Scalar read(const char *text, int length, std::string &decoded);

/// The JSON of a real (finite; always with its decimal point, never an exponent,
/// as the server's numbers print without one), of a UTF-8 text.
QByteArray ofReal(double value);
QByteArray ofText(const char *text, qsizetype length);
inline QByteArray ofText(const QByteArray &text) { return ofText(text.constData(), text.size()); }

} // namespace ServerJson
