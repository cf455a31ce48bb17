#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The metadata query language, the part of it this system speaks:
//
//   query      := or
//   or         := and ( "||" and )*
//   and        := primary ( "&&" primary )*
//   primary    := "(" query ")" | comparison
//   comparison := ATTRIBUTE op value
//   op         := "==" | "!=" | "<" | "<=" | ">" | ">="
//   value      := 'text'[flags] | NUMBER | $time.iso(DATE)
//
// In 'text', "*" matches any run of characters (also none); "\\", "\'", "\*" and "\?"
// stand for the character itself, so an escaped value can never widen a query. Flags:
// c ignores case, d ignores diacritics. DATE is ISO 8601 ("2024-01-02T03:04:05Z") or
// "2024-01-02 03:04:05 +0100", quoted or not.
//
// "==" on an attribute with several values (a type tree) holds when one of them
// matches, "!=" when none does. Every comparison with an attribute the item lacks is
// false, "!=" included.
namespace platform {

class MetadataItem;

class MetadataPredicate
{
public:
    // The parsed query; nullopt (with a message in *error) when the text is not one.
    static std::optional<MetadataPredicate> parse(const QString& text, QString* error = nullptr);

    bool evaluate(const MetadataItem& item) const;

    // The attributes the query reads, each once, in order of appearance.
    QStringList attributes() const { return m_attributes; }

    // Escapes a value for placing between apostrophes: "\" → "\\", "'" → "\'", "*" → "\*".
    static QString escapeValue(const QString& value);

    struct Node;

private:
    std::shared_ptr<const Node> m_root;
    QStringList m_attributes;
};

} // namespace platform
