#pragma once

#include <QValidator>

// Guards a field that takes a file name: the edited text may hold only letters of any
// script (with their combining marks), decimal digits and "-,.+ ". An edit that brings
// in any other character is refused whole, so the field keeps its previous text. An
// empty text is valid.
class VTRLFilenameFormatter : public QValidator
{
    Q_OBJECT

public:
    explicit VTRLFilenameFormatter(QObject* parent = nullptr);

    // Acceptable when every character is allowed, else Invalid (the edit is undone).
    State validate(QString& input, int& position) const override;

    // True when every character of the text is allowed.
    static bool isPartialStringValid(const QString& text);
    // The text shown for a value: the value's text.
    static QString stringForObjectValue(const QVariant& value);
};
