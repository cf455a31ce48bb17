/*
 * Accepts or refuses an edited file name by testing its code points against a fixed set of Unicode
 * categories and five punctuation characters, where one failure is enough to refuse the whole
 * text.
 */
#include "app/kit/views/VTRLFilenameFormatter.h"

#include <QStringView>

#include <algorithm>

namespace {

bool isAllowed(char32_t codePoint)
{
    // Only decimal digits count as numbers: an Arabic-Indic digit passes, but a superscript two
    // (Number_Other) falls to the default and is refused, as are '_' and '/'.
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        return codePoint == U'-' || codePoint == U',' || codePoint == U'.' || codePoint == U'+' ||
               codePoint == U' ';
    }
}

} // namespace

VTRLFilenameFormatter::VTRLFilenameFormatter(QObject* parent) : QValidator(parent) {}

QValidator::State VTRLFilenameFormatter::validate(QString& input, int&) const
{
    // Never Intermediate, since no further typing could make a refused character valid.
    return isPartialStringValid(input) ? Acceptable : Invalid;
}

bool VTRLFilenameFormatter::isPartialStringValid(const QString& text)
{
    // By code point, so letters outside the basic plane count as letters; a lone
    // surrogate becomes U+FFFD, a symbol, and is refused.
    const QList<uint> codePoints = QStringView(text).toUcs4();
    return std::all_of(codePoints.begin(), codePoints.end(),
                       [](uint codePoint) { return isAllowed(codePoint); });
}

QString VTRLFilenameFormatter::stringForObjectValue(const QVariant& value)
{
    return value.toString();
}
