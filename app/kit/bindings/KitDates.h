#pragma once

#include <QDateTime>
#include <QString>

// Dates and times as the panes write them, in the user's locale (QLocale()).
namespace KitDates {

enum class Style
{
    None,
    Short,  // date: the locale's short date; time: hours and minutes
    Medium, // date: day, abbreviated month and four-digit year in the locale's order;
            // time: hours, minutes and seconds
    Long,   // date: the locale's long date; time: as medium
};

// The date, then a space, then the time, each in its style (None leaves it out); empty
// for an invalid date.
QString string(const QDateTime& date, Style dateStyle, Style timeStyle);

} // namespace KitDates
