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
    // The plain CJK screen face: serif CJK faces read poorly at 9 pt on screen.
    return face({u"Noto Sans CJK SC"_s, u"WenQuanYi Micro Hei"_s}, pointSize);
}

QFont lishu(int pointSize)
{
    return face({u"AR PL UKai CN"_s, u"Noto Serif CJK SC"_s}, pointSize);
}

} // namespace Fonts
