#include "app/kit/bindings/KitDates.h"

#include <QLocale>
#include <QRegularExpression>

namespace KitDates {

namespace {

QString dateFormat(const QLocale& locale, Style style)
{
    switch (style) {
    case Style::None:
        return {};
    case Style::Short:
        return locale.dateFormat(QLocale::ShortFormat);
    case Style::Medium: {
        // Day, abbreviated month and whole year in the order of the short format:
        // "Mar 5, 2024" where the month leads, "5 Mar 2024" where the day does, "2024 Mar 5"
        // where the year does.
        const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
        const qsizetype day = shortFormat.indexOf(u'd');
        const qsizetype month = shortFormat.indexOf(u'M');
        const qsizetype year = shortFormat.indexOf(u'y');
        if (year >= 0 && year < month && year < day)
            return QStringLiteral("yyyy MMM d");
        if (month >= 0 && month < day)
            return QStringLiteral("MMM d, yyyy");
        return QStringLiteral("d MMM yyyy");
    }
    case Style::Long:
        return locale.dateFormat(QLocale::LongFormat);
    }
    return {};
}

QString timeFormat(const QLocale& locale, Style style)
{
    if (style == Style::None)
        return {};
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Some locales' short time has seconds (the C locale's is "HH:mm:ss", the default of
    // containers and minimal installs): the short style is hours and minutes everywhere.
    if (style == Style::Short)
        format.remove(QRegularExpression(QStringLiteral("[.:]s+([.,]z+)?")));
    else if (!format.contains(QStringLiteral("ss")))
        format.replace(QRegularExpression(QStringLiteral("(m+)")), QStringLiteral("\\1:ss"));
    return format;
}

} // namespace

QString string(const QDateTime& date, Style dateStyle, Style timeStyle)
{
    if (!date.isValid())
        return {};
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    QStringList parts;
    if (dateStyle != Style::None)
        parts << locale.toString(local.date(), dateFormat(locale, dateStyle));
    if (timeStyle != Style::None)
        parts << locale.toString(local.time(), timeFormat(locale, timeStyle));
    return parts.join(u' ');
}

} // namespace KitDates
