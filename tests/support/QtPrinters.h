#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <ostream>

// Readable failure messages for Qt values in GoogleTest assertions (found by argument
// lookup; include this header in a test file to use them).
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list.at(i).toStdString() << '"';
    *os << '}';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << "QByteArray(" << bytes.toHex(' ').toStdString() << ')';
}

inline void PrintTo(const QUrl& url, std::ostream* os)
{
    *os << "QUrl(" << url.toString().toStdString() << ')';
}
