#include "Fonts.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
QFont face(const QStringList &families, int pointSize)
{
    QFont font;
    font.setFamilies(families);
    font.setPointSize(pointSize);
    return font;
}
} // namespace

namespace Fonts {

QFont arial(int pointSize)
{
    return face({u"Arial"_s, u"Liberation Sans"_s, u"DejaVu Sans"_s, u"Noto Sans CJK SC"_s}, pointSize);
}

QFont song(int pointSize)
{
    // A Song (Ming) face: AR PL UMing carries hand-tuned bitmaps for the small screen sizes, so
    // 9 pt stays crisp; the plain sans faces only where no Song face is installed.
    return face({u"AR PL UMing CN"_s, u"Noto Serif CJK SC"_s, u"Noto Sans CJK SC"_s, u"WenQuanYi Micro Hei"_s},
                pointSize);
}

QFont lishu(int pointSize)
{
    // Latin letters from a proportional serif face: the calligraphic CJK face's own Latin is
    // monospaced, and its "l" reads as "1". The Chinese comes from the calligraphic face.
    return face({u"DejaVu Serif"_s, u"Liberation Serif"_s, u"AR PL UKai CN"_s, u"Noto Serif CJK SC"_s}, pointSize);
}

} // namespace Fonts
