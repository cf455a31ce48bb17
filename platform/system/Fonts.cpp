#include "platform/system/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The largest pixel size a font is made at; beyond it a glyph is larger than any screen.
constexpr int kMaxPixelSize = 16384;

int pixelSize(double points)
{
    if (!(points > 1))
        return 1;
    return int(std::lround(std::min(points, double(kMaxPixelSize))));
}

// The family without the foundry that the font database adds in brackets when several
// foundries offer one family ("Nimbus Sans [urw]").
QString withoutFoundry(const QString& family)
{
    const qsizetype bracket = family.lastIndexOf(QLatin1String(" ["));
    return bracket > 0 && family.endsWith(u']') ? family.left(bracket) : family;
}

// The installed family whose name matches, as the font database spells it.
QString installedFamily(const QString& name)
{
    if (name.isEmpty())
        return {};
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        const QString plain = withoutFoundry(family);
        if (plain.compare(name, Qt::CaseInsensitive) == 0)
            return plain;
    }
    return {};
}

} // namespace

namespace platform {

std::optional<QFont> fontNamed(const QString& name, double points)
{
    // The faces the interface is designed in, and the metric-compatible family that
    // stands in for them.
    static const struct
    {
        const char* name;
        QFont::Weight weight;
    } kStandIns[] = {
        {"Helvetica", QFont::Normal},
        {"Helvetica Neue", QFont::Normal},
        {"Helvetica Light", QFont::Light},
        {"Helvetica Bold", QFont::Bold},
    };
    QString family;
    QFont::Weight weight = QFont::Normal;
    const auto standIn = std::find_if(std::begin(kStandIns), std::end(kStandIns), [&name](const auto& entry) {
        return name == QLatin1String(entry.name);
    });
    if (standIn != std::end(kStandIns)) {
        family = installedFamily(QStringLiteral("Nimbus Sans"));
        weight = standIn->weight;
    } else {
        family = installedFamily(name);
    }
    if (family.isEmpty())
        return std::nullopt;
    QFont font(family);
    font.setWeight(weight);
    font.setPixelSize(pixelSize(points));
    return font;
}

QFont systemFont(double points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize(points));
    return font;
}

} // namespace platform
