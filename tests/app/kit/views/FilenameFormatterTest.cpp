// The file-name field's guard: which characters a name may hold, in a field.
#include "app/kit/views/VTRLFilenameFormatter.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

TEST(FilenameFormatter, OnlyLettersDigitsAndFiveSignsAreTyped)
{
    struct Case
    {
        QString text;
        bool valid;
    };
    const Case cases[] = {
        {"Résumé 2.0-final", true},
        {"Ünïcödé", true},
        {"日本語", true},
        {"0123456789", true},
        {"a,b+c", true},
        {"e\u0301", true},                        // a letter and its combining accent
        {QString::fromUcs4(U"\U00020000"), true}, // a letter outside the basic plane
        {"٣", true},                              // an Arabic-Indic digit is a decimal digit
        {"", true},
        {"a/b", false},
        {"a:b", false},
        {"a_b", false},
        {"a\tb", false},
        {"/", false},
        {"½", false},                    // a number, but no decimal digit
        {QString(QChar(0xD800)), false}, // a lone surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTRLFilenameFormatter::isPartialStringValid(c.text), c.valid) << c.text.toStdString();

    // In a field, a refused keystroke or paste leaves the previous text.
    QLineEdit field;
    field.setValidator(new VTRLFilenameFormatter(&field));
    QTest::keyClicks(&field, "Notes 1");
    EXPECT_EQ(field.text(), "Notes 1");
    for (const char* refused : {"/", ":", "_", "\t"}) {
        field.insert(QString::fromLatin1(refused));
        EXPECT_EQ(field.text(), "Notes 1") << refused;
    }
    field.insert("x_y");
    EXPECT_EQ(field.text(), "Notes 1") << "an edit with one refused character is refused whole";
    field.insert("-Ä");
    EXPECT_EQ(field.text(), "Notes 1-Ä");
}
