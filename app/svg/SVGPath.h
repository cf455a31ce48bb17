#pragma once

#include "app/svg/SVGPathShape.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

// A "path" element and its reading of path data: the commands M, L, H, V, C, S and Z in
// both cases, "A" and "a" read as lines, everything else an error. Argument sets after the
// first are separated by exactly one space or by the minus sign of their first number.
class SVGPath : public SVGPathShape
{
public:
    // Why path data could not be read: the character and where it is.
    struct DStringError
    {
        QChar character;
        qsizetype index = 0;

        static QString domain() { return QStringLiteral("dStringParseError"); }
        static int code() { return 1; }
        // "could not parse X at index N"
        QString description() const;
        // The error as a log line shows it, with its domain and code.
        QString toString() const;
    };

    SVGPath();
    ~SVGPath() override;

    // False without a non-empty "d" or when it cannot be read (logged); then the
    // presentation attributes.
    bool parseSVGElement(const SVGAttributeMap& attributes) override;
    // Shares the path with the original.
    std::shared_ptr<SVGStandardElement> copy() const override;

    // One number of path data at offset, which moves past it: spaces and commas skipped,
    // then one leading "-", and digits, ".", "e" and a "-" right after an "e"; "+" and "E"
    // end it. Text that is no number ("", "-", "1.5.5") and a number that is not finite
    // read 0.
    static double parseNum(QStringView text, qsizetype& offset);
    // The path that the data describes, or nothing with the error where it broke off.
    static std::optional<SVGPathBuilder> copyPathFromDString(const QString& d, DStringError* error = nullptr);
};
