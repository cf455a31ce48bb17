/*
 * Formats a date and time in the default locale by choosing a format for each half and joining the
 * halves that are wanted. Formats come from the locale and are adjusted by pattern where Qt has no
 * matching style.
 */
#include "app/kit/KitDates.h"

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
        // The short format's order with an abbreviated month name and a whole year.
        QString format = locale.dateFormat(QLocale::ShortFormat);
        // Each run of a letter is replaced whole, so M/d/yy and MM/dd/yyyy both become MMM/d/yyyy.
        format.replace(QRegularExpression(QStringLiteral("M+")), QStringLiteral("MMM"));
        format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
        format.replace(QRegularExpression(QStringLiteral("d+")), QStringLiteral("d"));
        return format;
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
    // Medium and Long both add seconds after the minutes, unless the locale's format has them:
    // h:mm AP becomes h:mm:ss AP.
    if (style != Style::Short && !format.contains(QStringLiteral("ss")))
        format.replace(QRegularExpression(QStringLiteral("(m+)")), QStringLiteral("\\1:ss"));
    return format;
}

} // namespace

QString string(const QDateTime& date, Style dateStyle, Style timeStyle)
{
    if (!date.isValid())
        return {};
    const QLocale locale;
    // Converted once, so the day and the time come from the same local moment.
    const QDateTime local = date.toLocalTime();
    QStringList parts;
    if (dateStyle != Style::None)
        parts << locale.toString(local.date(), dateFormat(locale, dateStyle));
    if (timeStyle != Style::None)
        parts << locale.toString(local.time(), timeFormat(locale, timeStyle));
    return parts.join(u' ');
}

} // namespace KitDates
