#include "tests/app/svg/SVGTestDocuments.h"

#include "tests/support/QtPrinters.h"

#include "app/svg/SVGGroup.h"
#include "app/svg/SVGRect.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// "a b c d tx ty", rounded to millionths.
QString matrixText(const QTransform& t)
{
    QStringList parts;
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()}) {
        const double rounded = std::round(v * 1e6) / 1e6;
        parts.append(QString::number(rounded == 0 ? 0 : rounded, 'g', 12));
    }
    return parts.join(u' ');
}

QTransform parsedTransform(const QString& list)
{
    SVGRect element;
    element.parseTransformString(list);
    return element.affineTransform();
}

} // namespace

TEST(SVGTransform, TransformListsGiveTheMatrixTheyDescribe)
{
    const struct
    {
        const char* list;
        const char* matrix;
    } cases[] = {
        {"translate(10,20) scale(2)", "2 0 0 2 10 20"}, // a point is scaled first, then moved
        {"scale(2) translate(10,20)", "2 0 0 2 20 40"},
        {"translate(10 20)", "1 0 0 1 10 20"},
        {"translate(10, 20)", "1 0 0 1 0 0"}, // comma and space make three pieces
        {"translate(10)", "1 0 0 1 10 0"},
        {"translate(10) , scale(2)", "1 0 0 1 10 0"}, // the second piece starts with the comma
        {" translate(5)", "1 0 0 1 0 0"},             // one piece, starting with a space
        {"translate", "1 0 0 1 0 0"},
        {"translate()", "1 0 0 1 0 0"},
        {"translate(5) scale(2", "1 0 0 1 5 0"}, // the unbalanced last piece is dropped
        {"translate(1,2,3)", "1 0 0 1 0 0"},
        {"scale(2)", "2 0 0 2 0 0"},
        {"scale(2 3)", "2 0 0 3 0 0"},
        {"rotate(90)", "0 1 -1 0 0 0"}, // clockwise on a y-down screen
        {"rotate(90 12 12)", "0 1 -1 0 24 0"},
        {"rotate(90, 12, 12)", "1 0 0 1 0 0"},
        {"skewX(45)", "1 0 1 1 0 0"},
        {"skewY(45)", "1 1 0 1 0 0"},
        {"matrix(1 0 0 1 5 5)", "1 0 0 1 5 5"},
        {"matrix(1,0,0,1,5)", "1 0 0 1 0 0"},
        {"matrix(2 0 0 2 0 0) bogus(1) translate(1)", "2 0 0 2 2 0"}, // an unknown kind is skipped
        {"translate(1px,2px)", "1 0 0 1 1 2"}, // only digits, points and signs are kept
        {"translate(nan)", "1 0 0 1 0 0"},
        {"ref(svg, 2, 3)", "1 0 0 1 2 3"},
        {"translate(5,5) ref(svg, 2, 3)", "1 0 0 1 7 8"},
        {"ref(svg, 2, 3) scale(2)", "2 0 0 2 2 3"}, // what follows "ref" goes in front of it
        {"ref(svg2, 1, 1)", "1 0 0 1 0 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matrixText(parsedTransform(QString::fromUtf8(c.list))), QString::fromUtf8(c.matrix))
            << c.list;
}

TEST(SVGTransform, RefPlacesAnElementInTheViewBoxWhateverItsGroups)
{
    const auto document = documentWithBody(R"svg(<g transform="translate(100,100)">
        <rect width="1" height="1" transform="translate(5,5) ref(svg, 2, 3)"/>
        <rect width="1" height="1" transform="ref(svg2, 1, 1)"/>
        <rect width="1" height="1" transform="scale(2)"/>
    </g>)svg");
    const auto group = rootChild<SVGGroup>(document);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->groupObjects().size(), 3);
    EXPECT_EQ(matrixText(group->groupObjects()[0]->transform()), "1 0 0 1 7 8");
    EXPECT_TRUE(group->groupObjects()[0]->hasRefTransform());
    EXPECT_EQ(matrixText(group->groupObjects()[1]->transform()), "1 0 0 1 100 100");
    EXPECT_FALSE(group->groupObjects()[1]->hasRefTransform());
    // The element's own transform first, then its groups'.
    EXPECT_EQ(matrixText(group->groupObjects()[2]->transform()), "2 0 0 2 100 100");
    EXPECT_EQ(matrixText(group->groupObjects()[2]->baseTransform()), "1 0 0 1 0 0")
        << "the root's own transform";
}

TEST(SVGTransform, ATransformThatWouldNotStayFiniteIsNotKept)
{
    const QString huge = QStringLiteral("scale(") + QString(38, u'9') + u')';
    QStringList list;
    for (int i = 0; i < 10; ++i)
        list.append(huge);
    const QTransform t = parsedTransform(list.join(u' '));
    EXPECT_TRUE(std::isfinite(t.m11()) && std::isfinite(t.m22())) << qPrintable(matrixText(t));
    EXPECT_GT(t.m11(), 1e300);
}
